#pragma once
// Dates of the document information, taken from a replaceable local clock.
#include <ctime>
#include <functional>
#include <string>

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// Gives the current local time, broken down.
using TPdfClock = std::function<std::tm()>;

// Replaces the clock the writer reads (tests fix the dates with it); an empty clock restores
// the system's local time. Call it only while no document is being built.
void SetPdfClock(TPdfClock clock);
// The clock's current local time.
std::tm PdfLocalNow();
// The clock's current local time as a TDateTime.
TDateTime PdfNow();
// "D:yyyymmddhhnnss" of the current local time; the argument is not used: the text always
// shows the moment of the call.
std::string PdfDateOf(TDateTime date);
