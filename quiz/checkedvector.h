#ifndef QUIZ_CHECKEDVECTOR_H
#define QUIZ_CHECKEDVECTOR_H

#include <cstdlib>
#include <iostream>

// checkedvector: a container whose number of elements is fixed when it is
// constructed. It owns its array of elements; every element access tests its
// index, and an index outside the container ends the process with a one-line
// message on standard error and exit status 1, in every build type.
// A container is never copied, so no two of them can own one array.
template <class itemType>
class checkedvector {
public:
    // REQUIRES: count >= 0. A container of count default-constructed elements.
    explicit checkedvector(int count)
        : myCount(count), myItems(new itemType[static_cast<std::size_t>(count)])
    {
    }
    ~checkedvector() { delete[] myItems; }

    checkedvector(const checkedvector&) = delete;
    checkedvector& operator=(const checkedvector&) = delete;

    // A reference to element k, valid as long as the container lives. An
    // index below 0 or at least the count writes "Illegal vector index: k max
    // index = count-1" to standard error and calls exit(1); it does not return.
    itemType& operator[](int k)
    {
        if (k < 0 || k >= myCount) {
            std::cerr << "Illegal vector index: " << k << " max index = " << myCount - 1
                      << std::endl;
            std::exit(1);
        }
        return myItems[k];
    }

private:
    int myCount;
    itemType* myItems;
};

#endif  // QUIZ_CHECKEDVECTOR_H
