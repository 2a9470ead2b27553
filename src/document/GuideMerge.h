#pragma once

#include "model/Guide.h"

namespace quorva {

// Applies the change that turned `from` into `to` onto `current`, keeping
// whatever `current` changed on its own since (a title typed in the toolbar,
// polished texts, steps of a newly merged shot). Undo applies an edit's
// change backwards, redo forwards; when nothing happened in between, the
// result is exactly `to`.
//
// Guide fields and step fields are taken from `to` only where `from` and `to`
// differ. Steps are matched by id: steps the change added or removed are
// added or removed, steps that appeared or vanished outside it stay as they
// are, and the order follows `to` when the change reordered steps.
Guide mergeGuideChange(const Guide& current, const Guide& from, const Guide& to);

} // namespace quorva
