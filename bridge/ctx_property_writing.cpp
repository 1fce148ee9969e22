// "chSetProperty*3": writing the dataset properties that "chGetProperty*3"
// reads, where they can be written: projection values and the fields of the
// dataset parameter record.

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/ctx_proc.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "support/geodesy/projection_slots.h"

namespace {

constexpr double kWritingDegToRad = 0.017453292519943295;

// Integer fields take the value's 32-bit integer, cut to their width.
template <typename Field>
void storeInteger(Field& field, const kwxVariant& value) {
  field = static_cast<Field>(static_cast<std::uint32_t>(value.ToInt()));
}

void storeInteger32At(std::uint8_t* bytes, const kwxVariant& value) {
  const auto stored = static_cast<std::uint32_t>(value.ToInt());
  std::memcpy(bytes, &stored, sizeof stored);
}

// Fixed text fields keep at most their size, zero-filled behind.
void storeFixedText(char* field, std::size_t size, const kwxVariant& value) {
  const std::string text = value.ToCString();
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

}  // namespace

// The field of the parameter record that property 101 to 165 names, written
// from the value; false for a number that names no writable field.
bool CtxProc::WriteDatasetParam(ChDatasetParams& p, std::int32_t property, const kwxVariant& value) {
  if (property >= 124 && property <= 131) {
    storeInteger(p.recordCounts[static_cast<std::size_t>(property - 124)], value);
    return true;
  }
  switch (property) {
    case 101: storeInteger(p.recordId, value); return true;
    case 102: storeInteger(p.expp, value); return true;
    case 103: storeInteger(p.intu, value); return true;
    case 104: ReplaceParamText(p.dsnm, value.ToCString()); return true;
    case 105: ReplaceParamText(p.edtn, value.ToCString()); return true;
    case 106: ReplaceParamText(p.updn, value.ToCString()); return true;
    case 107: storeInteger(p.uadt, value); return true;
    case 108: storeInteger(p.isdt, value); return true;
    case 109: storeFixedText(p.sted.data(), p.sted.size(), value); return true;
    case 110: storeFixedText(p.prsp.data(), p.prsp.size(), value); return true;
    case 111: ReplaceParamText(p.psdn, value.ToCString()); return true;
    case 112: ReplaceParamText(p.pred, value.ToCString()); return true;
    case 113: storeInteger(p.prof, value); return true;
    case 114: ReplaceParamText(p.comt, value.ToCString()); return true;
    case 115: storeInteger(p.agen, value); return true;
    case 121: storeInteger(p.dstr, value); return true;
    case 122: storeInteger(p.aall, value); return true;
    case 123: storeInteger(p.nall, value); return true;
    case 135: storeInteger(p.dspmRecordId, value); return true;
    case 136: storeInteger(p.cscl, value); return true;
    case 137: storeInteger(p.comf, value); return true;
    case 138: storeInteger(p.somf, value); return true;
    case 139: storeInteger(p.hdat, value); return true;
    case 140: storeInteger(p.vdat, value); return true;
    case 141: storeInteger(p.sdat, value); return true;
    case 142: storeInteger(p.duni, value); return true;
    case 143: storeInteger(p.huni, value); return true;
    case 144: storeInteger(p.puni, value); return true;
    case 145: storeInteger(p.coun, value); return true;
    case 146: ReplaceParamText(p.dspmComment, value.ToCString()); return true;
    case 150: storeInteger32At(p.reserved110.data(), value); return true;
    case 151: storeInteger(p.dx90FirstDate, value); return true;
    case 152: storeInteger(p.dx90SecondDate, value); return true;
    case 153: storeInteger32At(p.reserved122.data(), value); return true;
    case 154: storeFixedText(reinterpret_cast<char*>(p.reserved122.data() + 4), 2, value); return true;
    case 155: ReplaceParamText(p.dx90FirstText, value.ToCString()); return true;
    case 156: ReplaceParamText(p.dx90SecondText, value.ToCString()); return true;
    case 160: storeInteger32At(p.reserved136.data(), value); return true;
    case 161: p.dx90FirstReal = static_cast<float>(value.ToDouble()); return true;
    case 162: p.dx90SecondReal = static_cast<float>(value.ToDouble()); return true;
    case 163: {
      const auto third = static_cast<float>(value.ToDouble());
      std::memcpy(p.reserved148.data(), &third, sizeof third);
      return true;
    }
    case 164: storeInteger32At(p.reserved148.data() + 4, value); return true;
    case 165: ReplaceParamText(p.dx90ThirdText, value.ToCString()); return true;
    default: return false;
  }
}

int CtxProc::SetProperty(std::uint32_t handle, std::int32_t property, const kwxVariant& value) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  GeodProjection& projection = *chart->projection;
  if (property >= 101 && property <= 165) {
    ChDatasetParams* params = chart->featureTable ? chart->featureTable->datasetParams : nullptr;
    if (!params) return 0;
    if (WriteDatasetParam(*params, property, value)) return 1;
    ReportError("property %d is undefined", property);
    return 0;
  }
  switch (property) {
    case 1: projection.params.setF64(geod_slot::kDefiningSecond, value.ToDouble() * kWritingDegToRad); return 1;
    case 2: projection.unitsPerMm = value.ToDouble(); return 1;
    case 8:
      storeFixedText(projection.datum.data(), projection.datum.size(), value);
      projection.datum.back() = '\0';  // five characters and the terminator
      return 1;
    case 9: projection.scale = value.ToDouble(); return 1;
    case 15: projection.centreLat = value.ToDouble() * kWritingDegToRad; return 1;
    case 16: projection.centreLon = value.ToDouble() * kWritingDegToRad; return 1;
    default: ReportError("property %d is undefined", property); return 0;
  }
}

int CtxProc::RunSetProperty() {
  const kwxVariant value = PopValue();
  const std::int32_t property = PopInt();
  PushInt(SetProperty(PopHandle(), property, value));
  return 0;
}
