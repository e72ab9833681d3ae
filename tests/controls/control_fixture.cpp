/*
 * Releases the button and label caches, as the fixture's TearDown does between tests.
 */
#include "control_fixture.h"

#include "controls/image_button.h"
#include "controls/labels.h"

namespace controltest {

void ControlTest::ReleaseCaches() {
    ReleaseButtonCaches();
    ReleaseLabelCaches();
}

}  // namespace controltest
