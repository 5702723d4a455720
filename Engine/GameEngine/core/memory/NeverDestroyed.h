#pragma once
// Holds an object that is built in place and never destroyed: it stays usable through the
// teardown of global objects, whatever their order. For objects that live as long as the
// process (pools, registries); nothing it owns is ever returned.
#include <new>
#include <utility>

template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) {
        new (mStorage) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(mStorage)); }

private:
    alignas(T) unsigned char mStorage[sizeof(T)];
};
