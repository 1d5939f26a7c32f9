// A move-only owner of one system handle: the handle goes back to the system when its owner
// goes. Traits say what "no handle" is and how one is given back, so that the same owner serves
// a file descriptor here and every kind of Windows handle in win/handles.h.
#pragma once

#include <utility>

template <class H, class Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(H Handle) : h_(Handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(UniqueHandle&& Other) noexcept : h_(Other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& Other) noexcept {
        if (this != &Other)
            Attach(Other.Detach());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    H Get() const { return h_; }
    explicit operator bool() const { return Traits::Valid(h_); }
    void Close() {
        if (Traits::Valid(h_))
            Traits::Close(h_);
        h_ = Traits::Invalid();
    }
    void Attach(H Handle) {
        Close();
        h_ = Handle;
    }
    H Detach() { return std::exchange(h_, Traits::Invalid()); }
    // For out-parameters: closes what is held and hands out the slot.
    H* Put() {
        Close();
        return &h_;
    }

private:
    H h_ = Traits::Invalid();
};
