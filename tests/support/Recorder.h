/*
 * Each callback override hands its own name to Log, which adds it to the Journal under the
 * recorder's label, so entries stand in call order for IndexOf and Count to search.
 */
#pragma once
// A behaviour that writes each lifecycle callback it receives into a shared journal, so tests can
// assert the order of callbacks across objects.

#include <string>
#include <vector>

#include "engine/core/World.h"

namespace testing_support {

struct Journal {
    std::vector<std::string> entries;
    // Label "a" and callback "Awake" give "a.Awake", the exact text a lookup must pass.
    void Add(const std::string& who, const std::string& what) { entries.push_back(who + "." + what); }
    size_t IndexOf(const std::string& entry) const {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == entry) return i;
        }
        // A missing entry yields the largest size_t, so it compares as later than any recorded
        // one.
        return static_cast<size_t>(-1);
    }
    size_t Count(const std::string& entry) const {
        size_t n = 0;
        for (const auto& e : entries) n += (e == entry);
        return n;
    }
};

class Recorder : public engine::Behaviour {
public:
    explicit Recorder(Journal* j = nullptr, std::string name = {}) : journal(j), label(std::move(name)) {}

    // Not owned, so it must outlive the last callback; null records nothing.
    Journal* journal = nullptr;
    std::string label;
    bool throwInUpdate = false;

    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void OnDisable() override { Log("OnDisable"); }
    void Start() override { Log("Start"); }
    void Update() override {
        Log("Update");
        // Thrown after logging, so the journal still shows the failed Update.
        if (throwInUpdate) throw std::runtime_error("boom");
    }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDestroy() override { Log("OnDestroy"); }

private:
    void Log(const char* what) {
        if (journal) journal->Add(label, what);
    }
};

}  // namespace testing_support
