// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/in_order.h"

#include <algorithm>
#include <memory>

#include "tools/tevrin-vet/second_thread.h"

namespace tevrin {

void vetInOrder(std::size_t count, const std::function<void(std::size_t, ImageBuffer&, ImageVetting&)>& vet,
    const std::function<void(std::size_t, ImageVetting&)>& report)
{
    // The images from `reported` on, by index modulo kImagesHeld. Held by
    // pointer: their spools are large objects that must not move.
    struct Held {
        std::unique_ptr<ImageVetting> image;
        std::size_t job = 0; // the second thread's job that vets it, counted from 1; 0: vetted here
    };
    Held held[kImagesHeld];
    ImageBuffer mine;
    ImageBuffer theirs;
    std::size_t given = 0; // jobs given to the second thread
    std::size_t next = 0;  // the first image not yet vetted or given
    // Last, so that it is the first to go and its jobs end before what they use.
    SecondThread second;
    if (!second.threaded()) {
        // One image at a time, as little memory as can be.
        for (std::size_t index = 0; index < count; ++index) {
            const auto image = std::make_unique<ImageVetting>();
            vet(index, mine, *image);
            report(index, *image);
        }
        return;
    }
    for (std::size_t reported = 0; reported < count;) {
        const auto room = [&] { return next < count && next < reported + kImagesHeld; };
        // The second thread always has the next image waiting, so that it never sleeps between two.
        while (room() && given - std::min(given, second.done()) < 2) {
            Held& slot = held[next % kImagesHeld];
            slot.image = std::make_unique<ImageVetting>();
            slot.job = ++given;
            second.give([&vet, &theirs, index = next, into = slot.image.get()] { vet(index, theirs, *into); });
            ++next;
        }
        Held& first = held[reported % kImagesHeld];
        if (first.job != 0 && second.done() < first.job && room()) {
            // Its image is still being vetted there: vet the next here meanwhile.
            Held& slot = held[next % kImagesHeld];
            slot.image = std::make_unique<ImageVetting>();
            slot.job = 0;
            vet(next, mine, *slot.image);
            ++next;
            continue;
        }
        if (first.job != 0)
            second.waitFor(first.job);
        report(reported, *first.image);
        first.image.reset();
        ++reported;
    }
}

} // namespace tevrin
