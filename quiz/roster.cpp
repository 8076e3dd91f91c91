#include "quiz/roster.h"

#include <iterator>

const int ROSTER_SIZE = 78;

// Constructed in this order at start-up, and destroyed in the reverse order.
checkedvector<apstring> positionTitles(ROSTER_SIZE);
checkedvector<apstring> positionHolders(ROSTER_SIZE);
RandomSource questionGenerator;

namespace {

struct rosterrow {
    const char* title;
    const char* holder;
};

// The positions in index order. The surnames are invented.
constexpr rosterrow ROWS[] = {
    {"Professor of Aerospace Studies?", "COL Ashcombe"},
    {"Professor of Naval Science ", "CPT Brennick"},
    {"Professor of Military Studies", "COL Calloway"},
    {"Commandant of Cadets", "GEN Dunmore"},
    {"Executive Officer (Commandant Staff)", "MAJ Everleigh"},
    {"Deputy Commandant 1st Batallion", "LCOL Fairbanks"},
    {"Deputy Commandant 2nd Batallion", "COL Garroway"},
    {"Deputy Commandant 3rd Batallion", "COL Hollister"},
    {"Director Regimental Band", "MAJ Ingersoll"},
    {"KSDA Secretary", "MRS Jessup"},
    {"Regimental CO", "C/COL Kettering"},
    {"Regimental XO", "C/LTC Lockridge"},
    {"Regimental S-1", "C/MAJ Marchetti"},
    {"Regimental S-2", "C/MAJ Northcott"},
    {"Regimental S-3", "C/MAJ Oakhurst"},
    {"Regimental S-4", "C/MAJ Pemberton"},
    {"Regimental S-5", "C/MAJ Quillan"},
    {"Command Sargeant Major", "C/CSGM Radcliffe"},
    {"Inspector General", "C/MAJ Stanwick"},
    {"Regimental Chaplain", "C/MAJ Thornbury"},
    {"Honor Court Chief Justice", "C/MAJ Underhill"},
    {"Medical Officer", "C/CPT Vasquez"},
    {"1st Batallion CO", "C/LTC Whitlock"},
    {"1st Batallion XO", "C/MAJ Yarborough"},
    {"1st Batallion S-1", "C/CPT Zellner"},
    {"1st Batallion S-3", "C/CPT Albright"},
    {"1st Batallion S-5", "C/CPT Bancroft"},
    {"1st Batallion C/SGM", "C/SGM Castellano"},
    {"2nd Batallion CO", "C/LTC Delacroix"},
    {"2nd Batallion XO", "C/MAJ Ellsworth"},
    {"2nd Batallion S-1", "C/CPT Fenwick"},
    {"2nd Batallion S-3", "C/CPT Galloway"},
    {"2nd Batallion S-5", "C/CPT Hargrove"},
    {"2nd Batallion C/SGM", "C/SGM Iverson"},
    {"3rd Batallion CO", "C/LTC Jennings"},
    {"3rd Batallion XO", "C/MAJ Kimball"},
    {"3rd Batallion S-1", "C/CPT Langford"},
    {"3rd Batallion S-3", "C/CPT Merriweather"},
    {"3rd Batallion S-5", "C/CPT Nordstrom"},
    {"3rd Batallion C/SGM", "C/SGM Osgood"},
    {"Alpha Company CO", "C/MAJ Prescott"},
    {"Alpha Company XO", "C/CPT Quimby"},
    {"Alpha Company FSG", "C/FSG Rutherford"},
    {"Bravo Company CO", "C/MAJ Sinclair"},
    {"Bravo Company XO", "C/CPT Tolliver"},
    {"Bravo Company FSG", "C/FSG Upton"},
    {"Charlie Company CO", "C/MAJ Vandermeer"},
    {"Charlie Company XO", "C/CPT Wexford"},
    {"Charlie Company FSG", "C/FSG Abernathy"},
    {"Delta Company CO", "C/MAJ Blackwood"},
    {"Delta Company XO", "C/CPT Cromwell"},
    {"Delta Company FSG", "C/FSG Driscoll"},
    {"Echo Company CO", "C/MAJ Eastman"},
    {"Echo Company XO", "C/CPT Fitzgerald"},
    {"Echo Company FSG", "C/FSG Gresham"},
    {"Foxtrot Company CO", "C/MAJ Holloway"},
    {"Foxtrot Company XO", "C/CPT Irvine"},
    {"Foxtrot Company FSG", "C/FSG Joplin"},
    {"Golf Company CO", "C/MAJ Kingsley"},
    {"Golf Company XO", "C/CPT Lowell"},
    {"Golf Company FSG", "C/FSG Mayfield"},
    {"Hotel Company CO", "C/MAJ Nash"},
    {"Hotel Company XO", "C/CPT Ormsby"},
    {"Hotel Company FSG", "C/FSG Pickering"},
    {"India Company CO", "C/MAJ Redmond"},
    {"India Company XO", "C/CPT Sterling"},
    {"India Company FSG", "C/FSG Templeton"},
    {"Kilo Company CO", "C/MAJ Ulrich"},
    {"Kilo Company XO", "C/CPT Vaughn"},
    {"Kilo Company FSG", "C/FSG Winslow"},
    {"Band Company CO", "C/MAJ Ashby"},
    {"Band Company XO", "C/CPT Bellamy"},
    {"Band Company FSG", "C/FSG Carraway"},
    {"Executive Committee Chairman", "C/MAJ Dempsey"},
    {"Recruiting/ Retention Officer", "C/CPT Elmore"},
    {"Regimental Information Systems Officer", "C/CPT Forsythe"},
    {"Assistant Commandant", "CPT Gideon"},
    {"Band Company Drum Major", "C/CPT Hawthorne"},
};

static_assert(std::size(ROWS) == ROSTER_SIZE, "every position has one row");

}  // namespace

void fillRoster()
{
    for (int i = 0; i < static_cast<int>(std::size(ROWS)); ++i) {
        positionTitles[i] = ROWS[i].title;
    }
    for (int i = 0; i < static_cast<int>(std::size(ROWS)); ++i) {
        positionHolders[i] = ROWS[i].holder;
    }
}
