#pragma once
// Damage done to a store make-store has just written, one kind at a time,
// for the tests of `check`: each kind puts one fault of the kind `check`
// reports under the same id into the first folder file (or beside it), at
// a place the generator knows and records.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/make_store/store_maker.h"

namespace quorvane::store_maker {

// The kinds --damage takes, named as check names what it finds.
const std::vector<std::string>& damage_kinds();

// Does `kind` to the store written at `output` as `m` describes it, and
// returns where: the file, and the line (0: none), byte offset and length
// of what check is expected to point at. The manifest's message positions
// stay those from before the damage. Throws std::runtime_error for an
// unknown kind, a store too small for it (fewer than 3 messages), or a
// failed read or write.
damage_entry apply_damage(const std::string& kind, const options& o, const std::string& output, const manifest& m);

}  // namespace quorvane::store_maker
