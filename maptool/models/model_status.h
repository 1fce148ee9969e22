#pragma once
// Results of the 3D model file writer and the model parser: 0 on success,
// else one of the failure kinds the model set builder tells apart.

#include <cstdint>

namespace models {

enum ModelStatus : std::int32_t {
  S_OK = 0,
  E_UNEXPECTED = 1,   // a call out of order
  E_INVALIDARG = 2,   // an argument out of range, a short write
  E_OUTOFMEMORY = 3,  // an array could not grow
  E_FAIL = 4,         // invalid tile or model state, a failed step
};

}  // namespace models
