#pragma once
/// Small persistent key-value settings and progress (coins, current level, sound on/off).
/// Each key holds either an int or a string; writing the other kind replaces the value.
///
/// Reads never touch the disk. The public calls are fixed here; a backend only supplies the
/// lookup and the write, and the write listener hears every write the backend accepted.
///
/// Writes that belong together go in a batch; they reach the disk together or not at all:
///
///     {
///         PreferenceStore::Batch batch(store);
///         store.SetInt("Level", level + 1);
///         store.SetInt("Point", point + reward);
///     }   // one transaction: a crash never keeps one without the other
///
/// Batches nest; the outermost one commits. Outside a batch every Set is its own transaction.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace engine {

/// What a key holds.
using PreferenceValue = std::variant<int, std::string>;
/// Called after each successful write with the key and the value now stored.
using PreferenceWriteListener = std::function<void(const std::string& key, const PreferenceValue& value)>;
/// Called once the writes heard since the last call are on disk: a Set outside a batch, or the
/// outermost batch that wrote something. `values` is how many writes it committed.
using PreferenceCommitListener = std::function<void(size_t values)>;

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    /// The int stored under `key`; nothing if the key is missing or holds a string.
    std::optional<int> GetInt(std::string_view key) const;
    /// The string stored under `key`; nothing if the key is missing or holds an int.
    std::optional<std::string> GetString(std::string_view key) const;
    /// The int under `key`, or `defaultValue` if there is none.
    int GetInt(std::string_view key, int defaultValue) const;
    /// The string under `key`, or `defaultValue` if there is none.
    std::string GetString(std::string_view key, std::string_view defaultValue) const;
    /// True if `key` holds a value of either kind.
    bool HasKey(std::string_view key) const;

    /// Stores an int under `key`. Returns false (and leaves the old value in place, as on disk)
    /// when the backend could not write it.
    bool SetInt(std::string_view key, int value);
    /// Stores a string under `key`; same failure rule as SetInt.
    bool SetString(std::string_view key, std::string_view value);

    /// Groups every Set until it is destroyed (or Commit is called) into one transaction.
    class [[nodiscard]] Batch {
    public:
        explicit Batch(PreferenceStore& store) : m_store(&store) { store.BeginBatch(); }
        /// A batch on no store (a game without a store) does nothing.
        explicit Batch(PreferenceStore* store) : m_store(store) {
            if (m_store) m_store->BeginBatch();
        }
        ~Batch() { Commit(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        /// Ends this batch now; false when the outermost commit failed (the batch's values are
        /// then back to what they were before it, in memory as on disk).
        bool Commit() {
            PreferenceStore* store = std::exchange(m_store, nullptr);
            return store ? store->EndBatch() : true;
        }

    private:
        PreferenceStore* m_store;
    };
    /// Batch depth now (0: every Set commits by itself).
    int BatchDepth() const { return m_batchDepth; }

    /// Replaces the write listener (an empty function removes it).
    void SetWriteListener(PreferenceWriteListener listener) { m_writeListener = std::move(listener); }
    /// Replaces the commit listener (an empty function removes it).
    void SetCommitListener(PreferenceCommitListener listener) { m_commitListener = std::move(listener); }

protected:
    /// The value under `key`, or null. The pointer is valid until the next write.
    virtual const PreferenceValue* Find(std::string_view key) const = 0;
    /// Stores `value` under `key`; false if nothing changed because the write failed. Inside a
    /// transaction the value is only written, not committed.
    virtual bool Store(const std::string& key, const PreferenceValue& value) = 0;
    /// Opens a transaction for a batch; false when the backend cannot (its writes then commit one
    /// by one).
    virtual bool BeginTransaction() { return true; }
    /// Commits it; on false the backend has rolled it back and put its memory back as it was.
    virtual bool CommitTransaction() { return true; }

private:
    void BeginBatch();
    bool EndBatch();
    bool Write(std::string_view key, PreferenceValue value);
    PreferenceWriteListener m_writeListener;
    PreferenceCommitListener m_commitListener;
    int m_batchDepth = 0;
    size_t m_batchWrites = 0;
};

}  // namespace engine
