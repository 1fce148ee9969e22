// The seven readers of presentation attributes.

#include "output/core/feature_attrs.h"

#include <cmath>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"

namespace output {

namespace {

// Calls visit(code, value) for every value of the list, in stored order.
template <typename Visit>
void walkAttrs(const ChAttrList* list, Visit visit) {
  // Visits repeated codes too, so for numbers the last readable value wins. The values handed on
  // are pointers with a length and a type, not copies of the data.
  chart::model::AttrCursor cursor(list);
  while (cursor.next()) visit(cursor.code(), AttrValue{cursor.data(), cursor.length(), cursor.type()});
}

// A value that holds no number leaves the field as it was, so the record's default survives a text
// stored under a numeric code.
void takeNumber(const AttrValue& value, double& field) {
  if (const auto number = AttrNumber(value)) field = *number;
}

// Wider than takeNumber: a value that is no number still gives its first data byte, and only an
// empty or out-of-range one leaves the field alone.
void takeByte(const AttrValue& value, int& field) {
  if (const auto byte = AttrByte(value)) field = *byte;
}

// The optional field keeps a missing value apart from a stored 0, which a plain double with a
// default could not do.
void takeRawNumber(const AttrValue& value, std::optional<double>& field) {
  if (const auto number = AttrNumber(value)) field = *number;
}

// Used for the arc angles alone; the other readers keep their angles in the stored unit.
void takeRadians(const AttrValue& value, double& field) {
  if (const auto number = AttrNumber(value)) field = *number * kDegreesToRadians;
}

// The array's size comes from its type, so a text is cut to N - 1 bytes. Unlike the number helpers
// this one clears the field first: a value that is no text empties it.
template <std::size_t N>
void takeText(const AttrValue& value, char (&field)[N]) {
  AttrTextToAnsi(value, field, N);
}

}  // namespace

// Sets the pattern of the readers: the record is reset to its defaults first, so nothing from an
// earlier feature remains, and then each known code overwrites its field. Unknown codes are
// skipped.
void ReadSymbolAttrs(const ChAttrList* list, SymbolAttrs* out) {
  *out = SymbolAttrs{};
  walkAttrs(list, [out](std::int16_t code, const AttrValue& value) {
    switch (code) {
      case kAttrDrawingStyle: takeText(value, out->name); break;
      case kAttrColour: takeText(value, out->colour); break;
      case kAttrOrientation:
        // Turns the sense of rotation: a stored 90 becomes 270 and a stored 0 becomes 360, not 0.
        // A missing angle keeps the default without this step, and the region, string and sounding
        // readers store the angle unchanged.
        if (const auto angle = AttrNumber(value)) out->angle = 360 - *angle;
        break;
      case kAttrOffset1: takeNumber(value, out->offsetX); break;
      case kAttrOffset2: takeNumber(value, out->offsetY); break;
      case kAttrSizeFactor: takeNumber(value, out->size); break;
      case kAttrSlant: takeNumber(value, out->slant); break;
      case kAttrMirrorFlagOfSymbol:
        // Only 1 mirrors, and any other readable value switches mirroring off. AttrByte truncates,
        // so 1.5 counts as 1 too.
        if (const auto flag = AttrByte(value)) out->mirrored = *flag == 1;
        break;
      default: break;
    }
  });
}

void ReadLineAttrs(const ChAttrList* list, LineAttrs* out) {
  *out = LineAttrs{};
  walkAttrs(list, [out](std::int16_t code, const AttrValue& value) {
    switch (code) {
      case kAttrDrawingStyle: takeText(value, out->name); break;
      case kAttrColour: takeText(value, out->colour); break;
      case kAttrWidth: takeNumber(value, out->width); break;
      case kAttrOffsetFromLineStart: takeNumber(value, out->begOffset); break;
      case kAttrOffsetFromLineEnd: takeNumber(value, out->endOffset); break;
      // The two offset codes mean shift and distance for a line, where the other readers that use
      // them take an x and a y offset.
      case kAttrOffset1: takeNumber(value, out->shift); break;
      case kAttrOffset2: takeNumber(value, out->distance); break;
      case kAttrPhaseOfLinePattern: takeNumber(value, out->phase); break;
      case kAttrSpacing: takeNumber(value, out->spacing); break;
      case kAttrSizeFactor: takeNumber(value, out->size); break;
      case kAttrSlant: takeNumber(value, out->slant); break;
      default: break;
    }
  });
}

void ReadRegionAttrs(const ChAttrList* list, RegionAttrs* out) {
  *out = RegionAttrs{};
  walkAttrs(list, [out](std::int16_t code, const AttrValue& value) {
    switch (code) {
      case kAttrDrawingStyle: takeText(value, out->name); break;
      case kAttrColour: takeText(value, out->colour); break;
      case kAttrOffset1: takeNumber(value, out->offsetX); break;
      case kAttrOffset2: takeNumber(value, out->offsetY); break;
      case kAttrOrientation: takeNumber(value, out->angle); break;
      // Spacing and row spacing make up the x and y steps here; for a line or a string the spacing
      // is a single number, and for a paragraph the row spacing is the line height.
      case kAttrSpacing: takeNumber(value, out->spacingX); break;
      case kAttrRowSpacing: takeNumber(value, out->spacingY); break;
      case kAttrSizeFactor: takeNumber(value, out->size); break;
      default: break;
    }
  });
}

void ReadStringAttrs(const ChAttrList* list, StringAttrs* out) {
  *out = StringAttrs{};
  walkAttrs(list, [out](std::int16_t code, const AttrValue& value) {
    switch (code) {
      case kAttrFontName: takeText(value, out->fontName); break;
      // The texts and styles stay in their stored form, unlike the font name and colour, which are
      // copied. The record then points at the value's bytes, so these must outlive it, and the
      // conversion is left to whoever uses the text.
      case kAttrLabelText: out->text = value; break;
      case kAttrTextInDisplayOrder: out->displayText = value; break;
      case kAttrColour: takeText(value, out->colour); break;
      case kAttrFontSize: takeNumber(value, out->fontHeight); break;
      case kAttrTextFlags: out->styles = value; break;
      // The alignments are whole numbers, so a stored fraction is cut off: 2.7 reads as 2.
      case kAttrHorizontalAlignment: takeByte(value, out->alignH); break;
      case kAttrVerticalAlignment: takeByte(value, out->alignV); break;
      case kAttrOffset1: takeNumber(value, out->offsetX); break;
      case kAttrOffset2: takeNumber(value, out->offsetY); break;
      case kAttrOrientation: takeNumber(value, out->angle); break;
      case kAttrSpacing: takeNumber(value, out->spacing); break;
      case kAttrOffsetFromLineStart: takeNumber(value, out->begOffset); break;
      case kAttrOffsetFromLineEnd: takeNumber(value, out->endOffset); break;
      case kAttrSlant: takeNumber(value, out->slant); break;
      default: break;
    }
  });
}

void ReadParagraphAttrs(const ChAttrList* list, ParagraphAttrs* out) {
  *out = ParagraphAttrs{};
  // Tells a given line height from the default, whatever its value; a stored 0 counts as given.
  bool lineHeightGiven = false;
  walkAttrs(list, [out, &lineHeightGiven](std::int16_t code, const AttrValue& value) {
    switch (code) {
      case kAttrLabelText: out->text = value; break;
      case kAttrTextInDisplayOrder: out->displayText = value; break;
      case kAttrColour: takeText(value, out->colour); break;
      case kAttrFontName: takeText(value, out->fontName); break;
      case kAttrFontSize: takeNumber(value, out->fontHeight); break;
      case kAttrTextFlags: out->styles = value; break;
      case kAttrHorizontalAlignment: takeByte(value, out->alignH); break;
      // The same code that gives a line its width gives a paragraph the width of its frame.
      case kAttrWidth: takeNumber(value, out->frameWidth); break;
      case kAttrOffset1: takeNumber(value, out->offsetX); break;
      case kAttrOffset2: takeNumber(value, out->offsetY); break;
      case kAttrRowSpacing:
        if (const auto height = AttrNumber(value)) {
          out->lineHeight = *height;
          // Set only when the value held a number, so an unreadable row spacing still gets the
          // height derived below.
          lineHeightGiven = true;
        }
        break;
      default: break;
    }
  });
  // Has to wait for the end of the walk, as the font size may be stored after the row spacing. The
  // sign is dropped, so font heights of 10 and -10 give the same line height; without a font size
  // the record's default height is used.
  if (!lineHeightGiven) out->lineHeight = std::fabs(out->fontHeight) * kPointsTo001mm;
}

void ReadSoundingAttrs(const ChAttrList* list, SoundingAttrs* out) {
  *out = SoundingAttrs{};
  walkAttrs(list, [out](std::int16_t code, const AttrValue& value) {
    switch (code) {
      // Kept optional, as a depth of 0 is a value of its own and not a missing one.
      case kAttrDepth: takeRawNumber(value, out->depth); break;
      case kAttrColour: takeText(value, out->colour); break;
      case kAttrFontName: takeText(value, out->fontName); break;
      case kAttrFontSize: takeNumber(value, out->fontHeight); break;
      case kAttrSoundingStyle: out->styles = value; break;
      case kAttrOffset1: takeNumber(value, out->offsetX); break;
      case kAttrOffset2: takeNumber(value, out->offsetY); break;
      case kAttrOrientation: takeNumber(value, out->angle); break;
      case kAttrSizeFactor: takeNumber(value, out->size); break;
      case kAttrGapBeforeTenthsDigitOfSounding: takeNumber(value, out->tenthsGap); break;
      case kAttrDropOfTenthsDigitOfSounding: takeNumber(value, out->tenthsDrop); break;
      default: break;
    }
  });
}

void ReadArcAttrs(const ChAttrList* list, ArcAttrs* out) {
  *out = ArcAttrs{};
  walkAttrs(list, [out](std::int16_t code, const AttrValue& value) {
    switch (code) {
      // The radius stays optional and unscaled, while the three angles are converted. A missing
      // angle keeps the record's default, so a caller can tell only the radius as missing.
      case kAttrRadiusOfBearingLineOrSector: takeRawNumber(value, out->radius); break;
      case kAttrOrientation: takeRadians(value, out->orientation); break;
      case kAttrStartAngle: takeRadians(value, out->startAngle); break;
      case kAttrEndAngle: takeRadians(value, out->endAngle); break;
      default: break;
    }
  });
}

namespace {
// A null feature becomes a null list, so the readers below need no test of their own.
const ChAttrList* listOf(const ChFeature* feature) { return feature ? ch_GetFeatureAttrList(feature) : nullptr; }
}  // namespace

// These overloads take a feature and pass its list on. listOf returns a list pointer, so each call
// goes to the reader above of the same name and not back to itself.
void ReadSymbolAttrs(const ChFeature* feature, SymbolAttrs* out) { ReadSymbolAttrs(listOf(feature), out); }
void ReadLineAttrs(const ChFeature* feature, LineAttrs* out) { ReadLineAttrs(listOf(feature), out); }
void ReadRegionAttrs(const ChFeature* feature, RegionAttrs* out) { ReadRegionAttrs(listOf(feature), out); }
void ReadStringAttrs(const ChFeature* feature, StringAttrs* out) { ReadStringAttrs(listOf(feature), out); }
void ReadParagraphAttrs(const ChFeature* feature, ParagraphAttrs* out) { ReadParagraphAttrs(listOf(feature), out); }
void ReadSoundingAttrs(const ChFeature* feature, SoundingAttrs* out) { ReadSoundingAttrs(listOf(feature), out); }
void ReadArcAttrs(const ChFeature* feature, ArcAttrs* out) { ReadArcAttrs(listOf(feature), out); }

}  // namespace output
