#pragma once
// Where the command channel's key-value store goes once the start-up step has loaded it. UI
// thread only.
#include <memory>

namespace lumra {
class Store;
}

namespace lumra::shell {

class StoreSlot {
public:
    virtual ~StoreSlot() = default;
    virtual void adopt_store(std::unique_ptr<Store> store) = 0;
};

} // namespace lumra::shell
