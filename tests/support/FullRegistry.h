#pragma once
// Every engine and game type in one registry. Each test makes its own: the registry's validation
// instances are components and must go before the process's object table does.

#include "engine/EngineTypes.h"
#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"

namespace testing_support {

struct FullRegistry {
    engine::content::TypeRegistry registry;
    FullRegistry() {
        engine::RegisterEngineTypes(registry);
        RegisterGameTypes(registry);
    }
};

}  // namespace testing_support
