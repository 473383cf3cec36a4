// Which recipe makes which clip: one row per clip, with its first caption so
// a reader finds the sound of a button by what the button says.
#pragma once

#include "tools/clipgen/recipes.h"

#include <array>

namespace clipgen {

struct ClipRecipe {
    int clip;
    const char* caption;  // the clip's first caption in clips::kClipTable
    Recipe recipe;
    Ending ending;
};

extern const std::array<ClipRecipe, 86> kClipRecipes;

}  // namespace clipgen
