// The curve table of PRINT with data-type words, the table that the curve-plot tool
// reads: per selected curve its settings, optional digests of its arrays and one row
// per point with the requested columns.
#pragma once

struct InpLine;

// Writes the table of the CurveColumn bits in columns over the curves that the
// line's references name (every curve without references or without a line).
// Nothing at all is written when no column is requested. Before a curve's block the
// model quantities that the columns show are recomputed; with recompute false the
// curves are written with the model they hold (the layout tests use it).
void CurveTable(unsigned columns, const InpLine* line, bool recompute = true);
