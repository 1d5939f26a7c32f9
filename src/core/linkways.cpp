/*
 * Unelevated, its own shell opens links; elevated, Explorer's shell, then the shown address.
 */
#include "core/linkways.h"

std::vector<TLinkWay> LinkWays(bool Elevated) {
    if (!Elevated)
        return {TLinkWay::Shell};
    return {TLinkWay::DesktopShell, TLinkWay::ShowAddress};
}
