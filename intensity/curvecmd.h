// The curve commands INT and SMS: their modes, checks and handlers.
#pragma once

struct InpLine;

// INT READ tag1 tag2 reads the intensity field of the input file; INT S4MLT, INORM,
// RSECDIV, SPLDIV [n], SMOOTH and ADDGNOISE run their job on each listed curve, INT
// SCALE and TSCALE on the whole list; INT COPYMODEL replaces the intensity of each
// curve by its model total intensity.
int IntCommand(const InpLine& line);
// SMS READ tag1 tag2 i-j reads an experimental sM(s) field into curve i-j; SMS SMOOTH
// and ADDGNOISE run their job on each listed curve; SMS COPYMODEL replaces each
// curve's experimental sM(s) by Scale times its model.
int SmsCommand(const InpLine& line);
