// Which recipe makes which clip: one row per clip of clips::kClipTable, in
// its order. The clip's number and caption stay the table's.
#pragma once

#include "clips/clip_table.h"
#include "tools/clipgen/recipes.h"

#include <array>

namespace clipgen {

struct ClipRecipe {
    Recipe recipe;
    Ending ending;
};

// kClipRecipes[n - 1] makes clip n.
extern const std::array<ClipRecipe, clips::kClipCount> kClipRecipes;

}  // namespace clipgen
