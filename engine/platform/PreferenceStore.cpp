/*
 * Turns typed reads and writes into the backend's Find and Store calls and counts batched writes
 * so that one commit notice covers them all. Both setters go through Write, which tells the write
 * listener at once. The commit listener hears 1 straight away outside a batch, or the total once
 * the outermost batch has committed.
 */
#include "engine/platform/PreferenceStore.h"

#include <utility>

namespace engine {

std::optional<int> PreferenceStore::GetInt(std::string_view key) const {
    const PreferenceValue* value = Find(key);
    if (value == nullptr || !std::holds_alternative<int>(*value)) return std::nullopt;
    return std::get<int>(*value);
}

std::optional<std::string> PreferenceStore::GetString(std::string_view key) const {
    const PreferenceValue* value = Find(key);
    if (value == nullptr || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(*value);
}

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    return GetInt(key).value_or(defaultValue);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    if (auto value = GetString(key)) return std::move(*value);
    return std::string(defaultValue);
}

bool PreferenceStore::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

bool PreferenceStore::SetInt(std::string_view key, int value) {
    return Write(key, value);
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
    return Write(key, std::string(value));
}

void PreferenceStore::BeginBatch() {
    // Only the step from depth 0 to 1 opens a transaction; a nested batch adds to the same count.
    if (m_batchDepth++ == 0) {
        m_batchWrites = 0;
        BeginTransaction();
    }
}

bool PreferenceStore::EndBatch() {
    if (m_batchDepth == 0) return true;
    if (--m_batchDepth > 0) return true;
    const bool committed = CommitTransaction();
    // Reset before the listener runs; a failed commit drops the count unannounced. An outer batch
    // with 2 writes around an inner one with 3 gives a single call with 5.
    const size_t writes = std::exchange(m_batchWrites, 0);
    if (committed && writes > 0 && m_commitListener) m_commitListener(writes);
    return committed;
}

bool PreferenceStore::Write(std::string_view key, PreferenceValue value) {
    const std::string keyText(key);
    // A refused write returns here, so it is neither announced nor counted.
    if (!Store(keyText, value)) return false;
    if (m_writeListener) m_writeListener(keyText, value);
    if (m_batchDepth > 0) {
        ++m_batchWrites;
    } else if (m_commitListener) {
        m_commitListener(1);
    }
    return true;
}

}  // namespace engine
