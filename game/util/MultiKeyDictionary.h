#pragma once
// A two-level dictionary: K1 → (K2 → V).

#include <map>

template <class K1, class K2, class V>
class MultiKeyDictionary : public std::map<K1, std::map<K2, V>> {
public:
    using Inner = std::map<K2, V>;
    /// The inner dictionary of k1, created empty when absent.
    Inner& operator[](const K1& k1) { return std::map<K1, Inner>::operator[](k1); }
    /// True only when k1 is present and its dictionary holds k2; never creates an entry.
    bool ContainsKey(const K1& k1, const K2& k2) const {
        auto it = this->find(k1);
        return it != this->end() && it->second.count(k2) > 0;
    }
};
