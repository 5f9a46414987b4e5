// Deleting a column of the channel table from the document: a rate or a
// transmission series is removed together with its partner, the other
// series are numbered again and every transmission is computed anew from
// the rates that are left; a column of the Planck or Moseley table only
// loses its values.
#pragma once
#include "XRayDocument.h"

#include <vector>

// Whether the column is a rate or a transmission series (deleting it stops
// a running measurement first).
bool IsSeriesColumn(const TXRayDocument &doc, const TChannel *column);

// The series that deleting the column frees: the rate series and the first
// transmission series for a rate column, the transmission series and the
// rate series after the first for a transmission column; none otherwise.
std::vector<TChannel *> SeriesFreedByDeleting(const TXRayDocument &doc, const TChannel *column);

// Deletes the column inside the caller's update bracket: frees the series
// named above, numbers the rate series again with their common range,
// empties every transmission series and fills it again as rate n + 1 in
// percent of rate 0; a U, lambda_min, Z or lambda_K column is emptied.
void DeleteDocumentColumn(TXRayDocument &doc, TChannel *column);

// T = R_(p+1) * 100 / R_0 in every row where R_0 holds a value other than 0
// (and R_(p+1) one), for each transmission series T at index p.
void RebuildTransmissions(TXRayDocument &doc);
