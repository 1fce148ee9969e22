#pragma once
// The one place where the dictionary library's public functions turn
// exceptions into their fixed return codes: each facade states its codes
// and runs its body through guarded(), so nothing is thrown across the
// facade and no function keeps a ladder of catch clauses of its own.

#include <new>
#include <optional>

#include "support/dictionary/detail/byte_io.h"
#include "support/dictionary/detail/dic_format.h"
#include "support/dictionary/detail/flat_tree.h"

namespace dictionary::detail {

// The code each failure maps to; a kind left unset counts as damage.
struct FailureCodes {
  int noMemory;
  int damaged;  // a tree or file that breaks the format's rules
  std::optional<int> shortData = std::nullopt;
  std::optional<int> badBanner = std::nullopt;
  std::optional<int> noTopLevelItem = std::nullopt;
};

template <typename Body>
int guarded(const FailureCodes& codes, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return codes.noMemory;
  } catch (const ShortData&) {
    return codes.shortData.value_or(codes.damaged);
  } catch (const BadBanner&) {
    return codes.badBanner.value_or(codes.damaged);
  } catch (const NoTopLevelItem&) {
    return codes.noTopLevelItem.value_or(codes.damaged);
  } catch (const DamagedTree&) {
    return codes.damaged;
  }
}

}  // namespace dictionary::detail
