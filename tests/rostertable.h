#ifndef TESTS_ROSTERTABLE_H
#define TESTS_ROSTERTABLE_H

#include <array>
#include <string_view>

// The roster as the quiz must show it: each position's exact title and the
// rank word that its holder's entry begins with, in index order. Kept apart
// from the program's own rows so that an edit to either one shows up: a new
// title or rank word goes into both, a new surname into the rows alone.
struct expectedposition {
    std::string_view title;
    std::string_view rank;
};

inline constexpr auto EXPECTED_ROSTER = std::to_array<expectedposition>({
    {"Professor of Aerospace Studies?", "COL"},
    {"Professor of Naval Science ", "CPT"},
    {"Professor of Military Studies", "COL"},
    {"Commandant of Cadets", "GEN"},
    {"Executive Officer (Commandant Staff)", "MAJ"},
    {"Deputy Commandant 1st Batallion", "LCOL"},
    {"Deputy Commandant 2nd Batallion", "COL"},
    {"Deputy Commandant 3rd Batallion", "COL"},
    {"Director Regimental Band", "MAJ"},
    {"KSDA Secretary", "MRS"},
    {"Regimental CO", "C/COL"},
    {"Regimental XO", "C/LTC"},
    {"Regimental S-1", "C/MAJ"},
    {"Regimental S-2", "C/MAJ"},
    {"Regimental S-3", "C/MAJ"},
    {"Regimental S-4", "C/MAJ"},
    {"Regimental S-5", "C/MAJ"},
    {"Command Sargeant Major", "C/CSGM"},
    {"Inspector General", "C/MAJ"},
    {"Regimental Chaplain", "C/MAJ"},
    {"Honor Court Chief Justice", "C/MAJ"},
    {"Medical Officer", "C/CPT"},
    {"1st Batallion CO", "C/LTC"},
    {"1st Batallion XO", "C/MAJ"},
    {"1st Batallion S-1", "C/CPT"},
    {"1st Batallion S-3", "C/CPT"},
    {"1st Batallion S-5", "C/CPT"},
    {"1st Batallion C/SGM", "C/SGM"},
    {"2nd Batallion CO", "C/LTC"},
    {"2nd Batallion XO", "C/MAJ"},
    {"2nd Batallion S-1", "C/CPT"},
    {"2nd Batallion S-3", "C/CPT"},
    {"2nd Batallion S-5", "C/CPT"},
    {"2nd Batallion C/SGM", "C/SGM"},
    {"3rd Batallion CO", "C/LTC"},
    {"3rd Batallion XO", "C/MAJ"},
    {"3rd Batallion S-1", "C/CPT"},
    {"3rd Batallion S-3", "C/CPT"},
    {"3rd Batallion S-5", "C/CPT"},
    {"3rd Batallion C/SGM", "C/SGM"},
    {"Alpha Company CO", "C/MAJ"},
    {"Alpha Company XO", "C/CPT"},
    {"Alpha Company FSG", "C/FSG"},
    {"Bravo Company CO", "C/MAJ"},
    {"Bravo Company XO", "C/CPT"},
    {"Bravo Company FSG", "C/FSG"},
    {"Charlie Company CO", "C/MAJ"},
    {"Charlie Company XO", "C/CPT"},
    {"Charlie Company FSG", "C/FSG"},
    {"Delta Company CO", "C/MAJ"},
    {"Delta Company XO", "C/CPT"},
    {"Delta Company FSG", "C/FSG"},
    {"Echo Company CO", "C/MAJ"},
    {"Echo Company XO", "C/CPT"},
    {"Echo Company FSG", "C/FSG"},
    {"Foxtrot Company CO", "C/MAJ"},
    {"Foxtrot Company XO", "C/CPT"},
    {"Foxtrot Company FSG", "C/FSG"},
    {"Golf Company CO", "C/MAJ"},
    {"Golf Company XO", "C/CPT"},
    {"Golf Company FSG", "C/FSG"},
    {"Hotel Company CO", "C/MAJ"},
    {"Hotel Company XO", "C/CPT"},
    {"Hotel Company FSG", "C/FSG"},
    {"India Company CO", "C/MAJ"},
    {"India Company XO", "C/CPT"},
    {"India Company FSG", "C/FSG"},
    {"Kilo Company CO", "C/MAJ"},
    {"Kilo Company XO", "C/CPT"},
    {"Kilo Company FSG", "C/FSG"},
    {"Band Company CO", "C/MAJ"},
    {"Band Company XO", "C/CPT"},
    {"Band Company FSG", "C/FSG"},
    {"Executive Committee Chairman", "C/MAJ"},
    {"Recruiting/ Retention Officer", "C/CPT"},
    {"Regimental Information Systems Officer", "C/CPT"},
    {"Assistant Commandant", "CPT"},
    {"Band Company Drum Major", "C/CPT"},
});

#endif  // TESTS_ROSTERTABLE_H
