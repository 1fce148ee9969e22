// CtxProc's property built-ins: what a script reads of a dataset (its
// projection, extent, dictionaries and dataset parameters) and of the
// document's view.

#include <bit>
#include <cstring>
#include <string>

#include "appcore/dataset_handles.h"
#include "bridge/ctx_proc.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "platform/bytes/byte_io.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace {

// The projection angles read here are multiplied by this before a script sees them, so a stored
// 0.5 reads as about 28.65 degrees.
constexpr double kPropertyRadToDeg = 180.0 / 3.141592653589793;

// The projection kinds scripts see, by projection code.
int projectionKindOf(std::uint32_t code) {
  // Several codes can share one kind, so a kind can't be turned back into a code. A code without a
  // case gives 0, which GetProperty treats as failure for property 12.
  switch (code) {
    case kGeodCodeRm:
    case kGeodCode2m: return 1;
    case kGeodCodeSd:
    case kGeodCode2d: return 2;
    case kGeodCodeMc: return 3;
    case kGeodCodeSg: return 4;
    case kGeodCodeMU: return 5;
    case kGeodCodeBl: return 6;
    case kGeodCodeCp: return 7;
    case kGeodCodeTs: return 8;
    case kGeodCodeSc: return 9;
    default: return 0;
  }
}

// A text field of the parameter record: false when it is absent.
bool setText(kwxVariant& value, const char* text) {
  // A null pointer leaves value untouched. The false travels up through datasetParamProperty with
  // defined still true, so GetProperty returns 0 without reporting an error.
  if (!text) return false;
  value.InitText(text);
  return true;
}

// The array may be filled to its last byte with no terminator, so the length is capped at size.
// Unlike setText this always succeeds, and a field that starts with a zero byte gives an empty
// text.
bool setFixedText(kwxVariant& value, const char* text, std::size_t size) {
  value.InitText(std::string(text, strnlen(text, size)));
  return true;
}

// Keeps the 32 bits and changes only the sign reading: 0xFFFFFFFF reaches the script as -1.
std::int32_t asInt(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Properties 101 to 165: the fields of the dataset parameter record in their
// stored order. false for an undefined number or an absent text.
bool datasetParamProperty(const ChDatasetParams& p, int property, kwxVariant& value, bool& defined) {
  // Assumed true until the switch falls to its default. The caller can then tell an unknown number
  // (false, defined false) from an absent text (false, defined true).
  defined = true;
  // The 64-bit parameter takes signed and unsigned fields alike; the value is then narrowed to the
  // 32 bits a script integer holds.
  const auto integer = [&](std::int64_t v) {
    value.InitInt(static_cast<std::int32_t>(v));
    return true;
  };
  const auto real = [&](double v) {
    value.InitDouble(v);
    return true;
  };
  // Eight consecutive numbers index one array, so 124 reads recordCounts[0], 127 reads [3] and 131
  // reads [7]. The range test keeps the subtraction inside those bounds.
  if (property >= 124 && property <= 131) return integer(asInt(p.recordCounts[static_cast<std::size_t>(property - 124)]));
  // The numbering has gaps: 116 to 120, 132 to 134, 147 to 149 and 157 to 159 have no case and end
  // in the default as undefined.
  switch (property) {
    case 101: return integer(asInt(p.recordId));
    case 102: return integer(p.expp);
    case 103: return integer(p.intu);
    case 104: return setText(value, p.dsnm);
    case 105: return setText(value, p.edtn);
    case 106: return setText(value, p.updn);
    case 107: return integer(asInt(p.uadt));
    case 108: return integer(asInt(p.isdt));
    case 109: return setFixedText(value, p.sted.data(), p.sted.size());
    case 110: return setFixedText(value, p.prsp.data(), p.prsp.size());
    case 111: return setText(value, p.psdn);
    case 112: return setText(value, p.pred);
    case 113: return integer(p.prof);
    case 114: return setText(value, p.comt);
    case 115: return integer(p.agen);
    case 121: return integer(p.dstr);
    case 122: return integer(p.aall);
    case 123: return integer(p.nall);
    case 135: return integer(asInt(p.dspmRecordId));
    case 136: return integer(asInt(p.cscl));
    case 137: return integer(asInt(p.comf));
    case 138: return integer(asInt(p.somf));
    case 139: return integer(p.hdat);
    case 140: return integer(p.vdat);
    case 141: return integer(p.sdat);
    case 142: return integer(p.duni);
    case 143: return integer(p.huni);
    case 144: return integer(p.puni);
    case 145: return integer(p.coun);
    case 146: return setText(value, p.dspmComment);
    case 150: return integer(asInt(platform::bytes::loadU32le(p.reserved110.data())));
    case 151: return integer(asInt(p.dx90FirstDate));
    case 152: return integer(asInt(p.dx90SecondDate));
    case 153: return integer(asInt(platform::bytes::loadU32le(p.reserved122.data())));
    // Takes the two bytes that follow the integer read by property 153 from the same raw field,
    // hence the offset of 4 and the limit of 2 characters.
    case 154: return setFixedText(value, reinterpret_cast<const char*>(p.reserved122.data() + 4), 2);
    case 155: return setText(value, p.dx90FirstText);
    case 156: return setText(value, p.dx90SecondText);
    case 160: return integer(asInt(platform::bytes::loadU32le(p.reserved136.data())));
    case 161: return real(p.dx90FirstReal);
    case 162: return real(p.dx90SecondReal);
    // The four bytes are the bit pattern of a float, not an integer to convert: 0x3F800000 reads
    // as 1.0. Property 164 reads the next four bytes as an integer.
    case 163: return real(std::bit_cast<float>(platform::bytes::loadU32le(p.reserved148.data())));
    case 164: return integer(asInt(platform::bytes::loadU32le(p.reserved148.data() + 4)));
    case 165: return setText(value, p.dx90ThirdText);
    default: defined = false; return false;
  }
}

}  // namespace

// Fills out in the order of properties 4 to 7, so callers index it with property - 4. Only the
// first and third bounds are sorted: with b[0] = 0.5 and b[2] = -0.5, out[0] is about -28.65 and
// out[2] about 28.65. The second and fourth keep their stored order.
void CtxProc::BorderInDegrees(const GeodProjection& projection, double out[4]) {
  const auto& b = projection.geoBounds;
  out[0] = std::min(b[0], b[2]) * kPropertyRadToDeg;
  out[1] = b[1] * kPropertyRadToDeg;
  out[2] = std::max(b[0], b[2]) * kPropertyRadToDeg;
  out[3] = b[3] * kPropertyRadToDeg;
}

// Returns 1 when value holds the answer and 0 otherwise. The number ranges are handled first,
// single numbers in the final switch. The projection is dereferenced before the property is looked
// at, so a dataset must have one even for properties that don't use it, while the feature table
// may be null and is tested wherever it is needed.
int CtxProc::GetProperty(std::uint32_t handle, std::int32_t property, kwxVariant& value) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  const GeodProjection& projection = *chart->projection;
  const ChTopology& topology = chart->topology;
  const ChFeatureTable* table = chart->featureTable;
  if (property >= 4 && property <= 7) {
    if (m_unitsMode == 0) {
      // The maxima are exclusive, hence the - 1. The flag swaps which vertical edge comes first:
      // with ymin 0 and ymax 100, properties 4 and 6 give 0 and 99 without it, 99 and 0 with it.
      const bool reversed = (topology.flags & kChTopoRingConvention) != 0;
      const std::int32_t values[4] = {reversed ? topology.ymax - 1 : topology.ymin, topology.xmin,
                                      reversed ? topology.ymin : topology.ymax - 1, topology.xmax - 1};
      value.InitInt(values[property - 4]);
    } else {
      double border[4];
      BorderInDegrees(projection, border);
      value.InitDouble(border[property - 4]);
    }
    return 1;
  }
  if (property >= 18 && property <= 24) {
    const int index = property - 18;
    // Property 17 tells a script how many of these numbers answer. With a count of 3, 18 to 20
    // give versions and 21 to 24 return 0 with no error.
    if (!table || index >= table->dictionaryCount) return 0;
    value.InitInt(Dict_GetVersion(ch_ChartDictionary(table, index)));
    return 1;
  }
  if (property >= 101 && property <= 165) {
    bool defined = false;
    kwxVariant read;
    const bool got = table && table->datasetParams && datasetParamProperty(*table->datasetParams, property, read, defined);
    // The table and record are tested again because defined is also false when the lookup never
    // ran. A dataset without a parameter record thus returns 0 quietly, and only an unknown number
    // is reported.
    if (!defined && table && table->datasetParams) {
      ReportError("property %d is undefined", property);
      return 0;
    }
    if (!got) return 0;
    value.Assign(read);
    return 1;
  }
  switch (property) {
    case 1: value.InitDouble(projection.params.f64(geod_slot::kDefiningSecond) * kPropertyRadToDeg); return 1;
    case 2: value.InitDouble(projection.unitsPerMm); return 1;
    case 8: value.InitText(std::string(geodDatumText(projection))); return 1;
    case 9: value.InitDouble(Geod_GetScale(projection)); return 1;
    // A missing name counts as success with an empty text, whereas an absent text in the parameter
    // record returns 0.
    case 10: value.InitText(chart->name ? chart->name : ""); return 1;
    case 12: {
      const int kind = projectionKindOf(projection.code);
      // Stored before the result is decided, so after an unknown projection code the variable
      // holds 0 and the call also returns 0.
      value.InitInt(kind);
      return kind != 0 ? 1 : 0;
    }
    case 13: value.InitDouble(projection.initScale / projection.unitsPerMm); return 1;
    case 14: value.InitDouble(projection.originA / projection.originB); return 1;
    case 15: value.InitDouble(projection.centreLat * kPropertyRadToDeg); return 1;
    case 16: value.InitDouble(projection.centreLon * kPropertyRadToDeg); return 1;
    case 17: value.InitInt(table ? table->dictionaryCount : 0); return 1;
    case 25: value.InitDouble(projection.params.f64(geod_slot::kDefiningFirst) * kPropertyRadToDeg); return 1;
    default: ReportError("property %d is undefined", property); return 0;
  }
}

int CtxProc::GetGeoProperty(std::int32_t property, kwxVariant& value) {
  // Having no document and having no view projection end in the same error. Past this check
  // m_document is known to be non-null, which properties 3 and 11 rely on.
  const GeodProjection* view = m_document ? m_document->ViewProjection() : nullptr;
  if (!view) {
    ReportError("ZizEdovive is undefined");
    return 0;
  }
  if (property >= 4 && property <= 7) {
    double border[4];
    // Always degrees here; m_unitsMode affects only GetProperty.
    BorderInDegrees(*view, border);
    value.InitDouble(border[property - 4]);
    return 1;
  }
  switch (property) {
    case 1: value.InitDouble(view->params.f64(geod_slot::kDefiningSecond) * kPropertyRadToDeg); return 1;
    case 2: value.InitDouble(view->unitsPerMm); return 1;
    case 3: value.InitInt(m_document->GetMagnify() ? 1 : 0); return 1;
    case 8: value.InitText(std::string(view->initDatum.data(), strnlen(view->initDatum.data(), view->initDatum.size())));
      return 1;
    case 26: value.InitDouble(view->rotation); return 1;
    case 11: {
      // The variable is input and output at once: it brings in the dataset handle and leaves with
      // 1 or 0. The handle must be read before InitInt overwrites it, and a script has to store it
      // again before asking a second time.
      const auto handle = static_cast<std::uint32_t>(value.ToInt());
      _chart_* chart = DatasetOf(handle);
      if (!chart) return 0;
      value.InitInt(m_document->IsInBackground(chart) ? 1 : 0);
      return 1;
    }
    default: ReportError("property %d is undefined", property); return 0;
  }
}

int CtxProc::SetGeoProperty(std::int32_t property, const kwxVariant& value) {
  if (!m_document || !m_document->ViewProjection()) {
    ReportError("ZizEdovive is undefined");
    return 0;
  }
  switch (property) {
    case 3:
      // SetMagnify runs only on a real change; asking for the current state still returns 1.
      if (m_document->GetMagnify() != value.IsTrue()) m_document->SetMagnify(value.IsTrue());
      return 1;
    case 11: {
      _chart_* chart = DatasetOf(static_cast<std::uint32_t>(value.ToInt()));
      if (!chart) return 0;
      // The value is a dataset handle, not a wanted state, so this toggles: the dataset goes to
      // whichever side it isn't on now. A script that needs a particular side should read property
      // 11 first.
      if (m_document->IsInBackground(chart))
        m_document->MoveDatasetToForeground(chart);
      else
        m_document->MoveDatasetToBackground(chart);
      RedrawViews(1);
      return 1;
    }
    // Numbers that GetGeoProperty can read but that can't be set: they are refused with 0 and no
    // error report.
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return 0;
    default: ReportError("property %d is undefined", property); return 0;
  }
}

int CtxProc::RunGetProperty() {
  kwxVariant& variable = PopVarRef();
  // Arguments come off the stack last first: variable, property, handle. The property is popped in
  // its own statement because C++ doesn't fix the order in which call arguments are evaluated, and
  // two pops inside one call could swap it with the handle.
  const std::int32_t property = PopInt();
  PushInt(GetProperty(static_cast<std::uint32_t>(PopInt()), property, variable));
  return 0;
}

int CtxProc::RunGetGeoProperty() {
  kwxVariant& variable = PopVarRef();
  // One pop inside the call is unambiguous, since the variable was already taken. The script sees
  // the pushed 1 or 0, not this method's own return value.
  PushInt(GetGeoProperty(PopInt(), variable));
  return 0;
}

int CtxProc::RunSetGeoProperty() {
  // The value lies above the property number on the stack, so it has to be popped first.
  const kwxVariant value = PopValue();
  PushInt(SetGeoProperty(PopInt(), value));
  return 0;
}
