#pragma once
// Keeps this library (and SANE beneath it) in memory for the rest of the process, so that a
// scanning thread that could not be stopped never runs in unmapped code after the program
// has released the source manager.
void PinLibrary();
