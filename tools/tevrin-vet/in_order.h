// SPDX-License-Identifier: MIT
#pragma once

// Vets a run's images on two threads and reports them in the order given.

#include <cstddef>
#include <functional>

#include "tools/tevrin-vet/image_vetting.h"

namespace tevrin {

// Calls `vet` for every index below `count`, on this thread or the second,
// whichever is free; then `report` for each, here and in order. At most
// kImagesHeld vetted images wait to be reported.
inline constexpr std::size_t kImagesHeld = 8;
void vetInOrder(std::size_t count, const std::function<void(std::size_t, ImageBuffer&, ImageVetting&)>& vet,
    const std::function<void(std::size_t, ImageVetting&)>& report);

} // namespace tevrin
