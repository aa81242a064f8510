/*
 * Makes the settings component and its two fields known to the engine's registry under fixed
 * names.
 */
#include "core/PushSettings.h"

#include "platform/engine/registry.h"

ENGINE_REGISTER_COMPONENT(Tessera::Push::Settings, "Tessera.Push.Settings",
                          .Field("Channel", &Tessera::Push::Settings::Channel)
                          .Field("ShowWhileActive", &Tessera::Push::Settings::ShowWhileActive));
