#include "ColumnDeletion.h"

bool IsSeriesColumn(const TXRayDocument &doc, const TChannel *column) {
  return column && (doc.Rates()->IndexOf(column) >= 0 || doc.Transmissions()->IndexOf(column) >= 0);
}

std::vector<TChannel *> SeriesFreedByDeleting(const TXRayDocument &doc, const TChannel *column) {
  std::vector<TChannel *> freed;
  if (!column) return freed;
  TChannels *rates = doc.Rates(), *trans = doc.Transmissions();
  const int d = rates->IndexOf(column);
  if (d >= 0) {
    freed.push_back(rates->Items(d));
    if (trans->Count() > 0) freed.push_back(trans->Items(0));
    return freed;
  }
  const int e = trans->IndexOf(column);
  if (e >= 0) {
    freed.push_back(trans->Items(e));
    if (e + 1 < rates->Count()) freed.push_back(rates->Items(e + 1));
  }
  return freed;
}

void RebuildTransmissions(TXRayDocument &doc) {
  TChannels *rates = doc.Rates(), *trans = doc.Transmissions();
  TChannel *templ = doc.TransTemplateChannel;
  templ->SetMin(-0.0001);
  templ->SetMax(100);
  for (int p = 0; p < trans->Count(); ++p) trans->Items(p)->Clear();
  if (rates->Count() == 0) return;
  TChannel *r0 = rates->Items(0);
  for (int p = 0; p < trans->Count(); ++p) {
    TChannel *t = trans->Items(p);
    t->AssignProperties(templ);
    t->SetSymbol("T_" + IntToStr(p + 1));
    if (p + 1 >= rates->Count()) continue;
    TChannel *r = rates->Items(p + 1);
    t->OnOutOfRange.Bind<&TXRayDocument::TransOutOfRange>(&doc);
    try {
      const int rows = std::min(r0->Count(), r->Count());
      for (int row = 0; row < rows; ++row)
        if (r0->Valid(row) && r0->Values(row) != 0 && r->Valid(row))
          t->SetValues(row, r->Values(row) * 100 / r0->Values(row));
    } catch (...) {
      t->OnOutOfRange.Clear();
      throw;
    }
    t->OnOutOfRange.Clear();
  }
}

void DeleteDocumentColumn(TXRayDocument &doc, TChannel *column) {
  if (!column) return;
  TChannels *rates = doc.Rates(), *trans = doc.Transmissions();
  const bool series = IsSeriesColumn(doc, column);
  if (series) {
    const int d = rates->IndexOf(column);
    if (d >= 0) {
      rates->SetItems(d, nullptr);
      if (trans->Count() > 0) trans->SetItems(0, nullptr);
    } else {
      const int e = trans->IndexOf(column);
      trans->SetItems(e, nullptr);
      if (e + 1 < rates->Count()) rates->SetItems(e + 1, nullptr);
    }
  }
  doc.AutoScaleRates();
  RebuildTransmissions(doc);
  if (column == doc.UChannel || column == doc.LambdaMinChannel || column == doc.ZChannel ||
      column == doc.LambdaKChannel)
    column->Clear();
}
