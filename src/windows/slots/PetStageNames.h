#pragma once
// The 20 pet stage names of the pet item tooltip, read once from the install's PetStage.txt
// (code page 949 lines, converted at load to the client's text form). A missing file or line
// gives an empty name.
constexpr int kPetStageNameCount = 20;

// Name index = (species - 1) * 5 + (stage - 1); an index outside 0..19 reads name 0.
const char* PetStageName(int index);
// Reads the file again on the next use (tests).
void ResetPetStageNamesForTests();
