/*
 * Finds the boxes that hold a point without testing them all. A square grid covers the envelope of
 * the boxes, and the constructor enters each box's number in every cell it touches. A lookup picks
 * the point's cell and tests only the boxes entered there.
 */
#include "osmcut/box_index.h"

#include <algorithm>
#include <cmath>

namespace osmcut {

namespace {

// Cells a side: about four a box, so that most cells meet one box.
std::size_t cellsPerSide(std::size_t boxes) {
  // For 100 boxes this gives 2 * 10 = 20 cells a side; for none it gives 0, which the clamp raises
  // to 1.
  const auto side = static_cast<std::size_t>(2 * std::ceil(std::sqrt(static_cast<double>(boxes))));
  return std::clamp<std::size_t>(side, 1, 1024);
}

std::size_t cellOf(std::int32_t value, std::int32_t low, std::int32_t high, std::size_t side) {
  // The 1 keeps the highest value inside the grid: with low 0, high 9 and side 4, value 9 gives 36
  // / 10 = 3, the last cell. The 64 bits prevent overflow.
  const std::int64_t span = std::int64_t{high} - low + 1;
  return static_cast<std::size_t>((std::int64_t{value} - low) * static_cast<std::int64_t>(side) / span);
}

}  // namespace

BoxIndex::BoxIndex(std::vector<osmium::Box> boxes) : boxes_(std::move(boxes)), side_(cellsPerSide(boxes_.size())) {
  // This must come first, as row() and column() measure from the envelope.
  for (const osmium::Box& box : boxes_) envelope_.extend(box);
  cells_.resize(side_ * side_);
  for (std::size_t number = 0; number < boxes_.size(); ++number) {
    const osmium::Box& box = boxes_[number];
    for (std::size_t r = row(box.bottom_left().y()); r <= row(box.top_right().y()); ++r)
      for (std::size_t c = column(box.bottom_left().x()); c <= column(box.top_right().x()); ++c)
        cells_[r * side_ + c].push_back(static_cast<RegionNumber>(number));
  }
}

std::size_t BoxIndex::column(std::int32_t x) const {
  return cellOf(x, envelope_.bottom_left().x(), envelope_.top_right().x(), side_);
}

std::size_t BoxIndex::row(std::int32_t y) const {
  return cellOf(y, envelope_.bottom_left().y(), envelope_.top_right().y(), side_);
}

void BoxIndex::boxesHolding(osmium::Location location, std::vector<RegionNumber>& holding) const {
  holding.clear();
  // Outside the envelope the cell number could fall outside the grid.
  if (boxes_.empty() || !location.valid() || !envelope_.contains(location)) return;
  for (const RegionNumber number : cells_[row(location.y()) * side_ + column(location.x())])
    if (boxes_[number].contains(location)) holding.push_back(number);
}

}  // namespace osmcut
