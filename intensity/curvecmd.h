// The curve commands INT and SMS: their modes, checks and handlers.
#pragma once

struct InpLine;

// INT READ tag1 tag2 reads the intensity field of the input file; INT COPYMODEL
// sets replaces the intensity of each curve by its model total intensity.
int IntCommand(const InpLine& line);
// SMS READ tag1 tag2 i-j reads an experimental sM(s) field into curve i-j; SMS
// COPYMODEL sets replaces each curve's experimental sM(s) by Scale times its model.
int SmsCommand(const InpLine& line);
