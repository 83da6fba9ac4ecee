#pragma once

// What every layer's part of the scene shares: one part of each kind is in
// use at a time, and the functions of its layer work on that one. A part is
// put in use for the lifetime of a Use and the one before is in use again at
// its end; with none in use, the layer works on its own empty part, kept to
// the end of the process. Main thread only.
template <class Part> class ScenePart {
public:
    static Part& Current() {
        if (inUse_ == nullptr) {
            static Part* const unscoped = new Part;
            return *unscoped;
        }
        return *inUse_;
    }

    class Use {
    public:
        explicit Use(Part& part) : before_(inUse_) { inUse_ = &part; }
        ~Use() { inUse_ = before_; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Part* before_;
    };

private:
    static inline Part* inUse_ = nullptr;
};
