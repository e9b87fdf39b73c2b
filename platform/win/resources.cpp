/*
 * Shares one resource set pointer, null until installed.
 */
#include "platform/win/resources.h"

namespace {

const PLAT_RESOURCES* installed = nullptr;

}  // namespace

// Keeps only the pointer, so the set must outlive its use.
void plat_resources_install(const PLAT_RESOURCES* resources) { installed = resources; }

const PLAT_RESOURCES* plat_resources() { return installed; }
