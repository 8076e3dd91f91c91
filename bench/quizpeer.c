/* The quiz's peer for timing: the same dialogue on the same roster, written
 * with plain stdio. It flushes at every line end and before every read, and
 * reads words with scanf, so it makes the same system calls as the quiz; the
 * difference in time is what the quiz's string and stream layers cost. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char* const TITLES[] = {
#define ROSTER_ROW(title, holder) title,
#include "rosterrows.inc"
#undef ROSTER_ROW
};

static const char* const HOLDERS[] = {
#define ROSTER_ROW(title, holder) holder,
#include "rosterrows.inc"
#undef ROSTER_ROW
};

#define ROSTER_SIZE ((int)(sizeof TITLES / sizeof TITLES[0]))

static void lineEnd(void)
{
    putchar('\n');
    fflush(stdout);
}

static void writeLine(const char* text)
{
    fputs(text, stdout);
    lineEnd();
}

static int readWord(char* word)
{
    fflush(stdout);
    return scanf("%1023s", word) == 1;
}

int main(void)
{
    static char name[1024], rank[1024], surname[1024], joined[2048];
    srand((unsigned)time(NULL));
    writeLine("The format of this program is as follows...");
    lineEnd();
    writeLine("You will be presented with a question, ");
    writeLine("Then you will provide the answer in a Rank Last Name Format");
    writeLine("i.e. CMAJ HALBRICK");
    lineEnd();
    writeLine("To end the program, type exit");
    lineEnd();
    fputs("Enter Your Name (i.e MR.OSTRAND, one word) - ", stdout);
    if (!readWord(name)) {
        return 42;
    }
    lineEnd();
    lineEnd();
    lineEnd();
    while (strcmp(rank, "exit") != 0) {
        const int index = (int)((rand() / ((RAND_MAX + 1LL) / 32768)) / 32768.0 * ROSTER_SIZE);
        writeLine(TITLES[index]);
        if (!readWord(rank) || (strcmp(rank, "exit") != 0 && !readWord(surname))) {
            return 42;
        }
        snprintf(joined, sizeof joined, "%s %s", rank, surname);
        if (strcmp(joined, HOLDERS[index]) == 0) {
            fputs("Correct", stdout);
        } else {
            printf("YOU ARE WRONG %s", name);
            lineEnd();
            printf("THE CORRECT ANSWER IS - %s", HOLDERS[index]);
        }
        lineEnd();
        lineEnd();
    }
    return 42;
}
