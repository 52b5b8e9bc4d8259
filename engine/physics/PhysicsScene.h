#pragma once
/// The simulation core behind PhysicsWorld, usable on its own (the benchmark drives it directly):
/// plain arrays of bodies and world-space shapes in, one step, the same arrays out.
///
/// How a step works:
///   * Every body has a reference pose: where the previous step left it. Contacts are measured
///     there and linearised, so each contact is a half-space constraint on the two bodies'
///     displacements d from their reference poses,
///         k + n . (d_b - d_a) >= target,
///     along a normal fixed for the step. Measuring where a body came from (rather than where it
///     ended up after this step's motion, or after its parent carried it) keeps the normal on the
///     side it approached from, so nothing tunnels through a box at any speed.
///   * Dynamic bodies integrate velocity and gravity into a predicted displacement; Gauss-Seidel
///     passes project it out of every contact (position based dynamics). Velocity is the change
///     of position over the step.
///   * Each contact starts from the push it needed in the last step (warm start). Under steady
///     pressure, a crowd running into itself, the push then builds up over steps instead of
///     having to cross the whole crowd within a few passes.
///   * Overlap present at the start of the step (spawning inside something, being carried into a
///     wall) is pushed out first, on the start and predicted positions alike, so it moves bodies
///     without giving them speed; a slight overlap is only kept from growing.
///   * Contacts steeper than the support slope (a body standing on the ground or on another
///     body) are resolved straight up, and only they carry friction: a capsule standing on a
///     capsule stays there, and members side by side only push each other sideways, so a packed
///     crowd stays one layer instead of climbing into a mound.
///   * Level contacts (members side by side) are solved four at a time, in blocks taken from
///     four distant stretches of the contact list and walked in strides, so neither the lanes of
///     a block nor consecutive blocks wait on each other.
///   * Rotation is kinematic: shapes keep the orientation they are given; there is no angular
///     motion (every body in the game has rotation frozen).
///
/// The step's parts live behind engine/physics/detail/, each with its invariant at its top: the
/// kept pair list and the pushes filed on it (PairList.cpp), the contacts (Contacts.cpp) and the
/// solver (Solver.cpp); PhysicsScene.cpp runs them in order.
///
/// Broad phase: shapes on bodies go into a uniform grid (one cell per shape, cells as large as
/// the shapes); the candidate pairs it finds, with some room to spare, are kept over steps while
/// the bodies move together (a carried crowd keeps its list; the few that jostle out of it are
/// looked up on their own). Static shapes have their own cell index, rebuilt only when one of
/// them moves; each shape on a body remembers the static ones in a room around it and tests only
/// those until it leaves the room. Buffers are reused, so a step in steady state does not allocate, and every
/// loop runs in a fixed order, so the same input gives the same output.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/physics/Geometry.h"
#include "engine/physics/SpatialIndex.h"

namespace engine::physics {

constexpr uint32_t kNoBody = 0xFFFFFFFFu;

/// Bits of BodyState::frozenAxes.
enum AxisBit : uint8_t { kAxisX = 1, kAxisY = 2, kAxisZ = 4 };

struct SceneSettings {
    Vector3 gravity{0.0f, -9.81f, 0.0f};
    /// Projection passes over all contacts per step.
    int iterations = 8;
    /// The passes end early once one moves no body by more than this (units over the step).
    float solverTolerance = 1e-4f;
    /// Passes that push out overlap present at the start of a step.
    int stabilizationIterations = 1;
    /// Pairs closer than this are kept as contacts for the step.
    float contactMargin = 0.1f;
    /// Extra room in the list of candidate pairs, which is kept over steps until some body has
    /// moved this far relative to the rest.
    float pairSkin = 0.8f;
    /// Solid pairs at most this far apart after the step count as touching.
    float touchSlop = 0.01f;
    /// Overlap up to this deep is only kept from growing; deeper overlap is pushed out.
    float penetrationSlop = 0.01f;
    /// Overlap present at the start of a step is pushed out at most this fast.
    float maxDepenetrationSpeed = 25.0f;
    /// Contacts move a body at most this fast within a step away from where it was heading
    /// (a crowd squeezed between walls and a boss cannot throw members out of it).
    float maxContactSpeed = 40.0f;
    /// A body displaced further than this since the last step was teleported: its contacts are
    /// measured where it is now rather than where the last step left it.
    float teleportDistance = 1.5f;
    /// Share of the last step's push on a pair applied before solving it again (warm start).
    float warmStart = 1.0f;
    /// A body whose centre is past the edge of a level box's top face, standing at most this far
    /// below the top, is not held by that box (it steps across onto the next box or falls);
    /// lower, it is kept out of the box's side.
    float stepHeight = 0.1f;
    /// Coulomb friction on support contacts.
    float friction = 0.5f;
    /// Contacts whose normal is at least this close to vertical (cosine) are resolved vertically.
    float supportSlope = 0.7071f;
    /// Largest grid cell for shapes on bodies; bigger shapes are paired by brute force.
    float maxCellSize = 4.0f;
    /// Cell size of the static shape index and of the query index.
    float staticCellSize = 4.0f;
    /// Room around each shape on a body within which the static shapes near it are remembered:
    /// a step tests only those, until the shape leaves its room and they are looked up again.
    float staticSkin = 2.0f;
};

struct BodyState {
    /// World position; Step reads it and writes the result back.
    Vector3 position{0.0f};
    Vector3 velocity{0.0f};
    /// Where the last step left the body (Step maintains it).
    Vector3 reference{0.0f};
    float inverseMass = 1.0f;
    /// AxisBit flags: position along these axes is never changed by the step.
    uint8_t frozenAxes = 0;
    /// Moved only by its owner; pushes dynamic bodies, is never pushed.
    bool kinematic = false;
    bool useGravity = true;
    bool hasReference = false;
};

struct ShapeState {
    /// World-space shape as it stands at the body's current position (or for good, if static).
    ShapeGeom geom;
    /// Index into bodies, or kNoBody for a static shape.
    uint32_t body = kNoBody;
    /// The owner's stable id for the shape; seeds tie-breaks.
    uint32_t id = 0;
    /// Reports overlaps, never pushes.
    bool trigger = false;
    /// Pairs with this shape are reported by Touching().
    bool listens = false;
};

/// A pair of shapes that touch (solid) or overlap (trigger involved) after the step, where at
/// least one listens.
struct TouchingPair {
    uint32_t a = 0;  // shape index, a < b
    uint32_t b = 0;
    bool trigger = false;
};

/// An allocator whose resize leaves new elements default-initialised (unwritten, for plain
/// data): for arrays sized for the worst case each step and then written in place, where
/// zeroing them first would only cost a pass over memory.
template <class T>
struct ScratchAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = ScratchAllocator<U>;
    };
    ScratchAllocator() = default;
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

class PhysicsScene {
public:
    PhysicsScene();

    SceneSettings settings;
    std::vector<BodyState> bodies;
    std::vector<ShapeState> shapes;

    /// Advances dt seconds. Afterwards bodies hold their new positions and velocities and the
    /// shapes on them have moved along.
    void Step(float dt);

    /// Pairs of listening shapes that touched after the last Step, in a fixed order.
    const std::vector<TouchingPair>& Touching() const { return m_touching; }

    /// Indices (ascending) of every shape that touches `query`, triggers included.
    void Overlap(const ShapeGeom& query, std::vector<uint32_t>& out);

    /// Call after changing shapes or bodies by hand, before the next Overlap (a Step's own
    /// changes need no call; changes by hand between a Step and an Overlap do).
    void MarkShapesChanged() {
        m_queryDirty = true;
        m_staticsDirty = true;
    }

    /// How often the static shapes have been filed into their index: once per level when
    /// nothing static moves (moving hazards belong on kinematic bodies).
    uint64_t StaticIndexBuilds() const { return m_staticBuilds; }

    /// How often the list of candidate pairs has been made (it is kept over steps while the
    /// bodies move as a few groups, each together).
    uint64_t PairListBuilds() const { return m_pairListBuilds; }

    /// Memory held by the step's working arrays (they shrink once the crowd has halved).
    size_t ScratchBytes() const;

    /// Contacts solved in the last step (body pairs and body-static pairs).
    size_t ContactCount() const { return m_contacts.size() + m_staticContacts.size(); }

private:
    struct SolverBody {
        Vector3 d;  // displacement from the reference pose
        float pad0;
        Vector3 w;  // inverse mass per axis (zero on frozen axes and for kinematic bodies)
        float pad1;
    };
    /// k + n . (d_b - d_a) >= target, n from a to b, d the bodies' displacements.
    struct Contact {
        uint32_t a, b;
        Vector3 n;
        float k;
        float target;
        float invDenom;
        float lambda;
    };
    /// Four level contacts (normals in the x/z plane) side by side, for the passes: lane l
    /// holds kt + n . (d_b - d_a) >= 0 in x and z (kt = k - target), its two bodies (their x and
    /// z at 2a, 2a + 1 in the passes' x/z displacements), and what a push of one moves each body
    /// along x and z: its inverse mass, the same along x and z (wa for a, wb for b; a contact
    /// of a body with one of x and z frozen is solved with the tilted ones), times the normal.
    struct alignas(16) LevelBlock {
        uint32_t a[4];
        uint32_t b[4];
        float nx[4], nz[4], kt[4], invDenom[4], lambda[4];
        float wanx[4], wanz[4], wbnx[4], wbnz[4];
    };
    /// Spare bodies after the last one, all still, for the lanes of the last blocks that hold
    /// no contact: two for each lane, so that no two lanes, nor a lane's two ends, name the same.
    static constexpr uint32_t kPadBodies = 8;
    /// k + n . d_a >= target, n from the static shape towards body a.
    struct StaticContact {
        uint32_t a;
        Vector3 n;
        float k;
        float target;
        float invDenom;
        float lambda;
    };
    /// A pair of shapes on bodies whose boxes overlap this step: its first shape, and where its
    /// push is filed, its index in the kept pair list (which names the second shape) or
    /// kExtraSlot plus its index among this step's extra pairs.
    struct LivePair {
        uint32_t a;
        uint32_t slot;
    };
    static constexpr uint32_t kExtraSlot = 0x80000000u;
    /// A push carried over to a remade pair list, by local shape indices a < b.
    struct CarriedPush {
        uint32_t a, b;
        float lambda;
    };
    /// A static contact's push, filed under the local index of the shape on the body and the
    /// static shape's id.
    struct StaticPush {
        uint32_t item;
        uint32_t partner;
        float lambda;
    };
    /// The static shapes (their index in m_staticShapes, ascending) whose boxes overlap `room`,
    /// a box around one item; more than fit here and the item queries the index every step.
    struct StaticRoom {
        Aabb room;
        uint32_t count;
        uint32_t k[9];
    };
    static constexpr uint32_t kRoomUnknown = 0xFFFFFFFFu;
    static constexpr uint32_t kRoomCrowded = 0xFFFFFFFEu;
    struct Listened {
        uint32_t contact;
        uint32_t shapeA, shapeB;
        bool isStatic;
    };
    /// A shape on a body, with what making its contacts needs, in one cache line.
    struct alignas(64) Item {
        Vector3 center;  // at the body's reference pose
        float radius;
        Vector3 segment;
        uint32_t id;
        Vector3 dOld;  // the body's start and predicted displacement from its reference
        uint32_t body;
        Vector3 dPred;
        uint32_t shape;
    };
    /// What the pairs read of an item, four floats a row (see FindPairs).
    struct alignas(64) PairRow {
        float v[16];
    };

    /// The bodies' preparation, in ascending order: FillItems prepares each body as it meets its
    /// first shape (its results then at hand for the shape), PrepareShapes the rest.
    struct BodyPass;
    void PrepareShapes(float dt);
    /// Lays out this step's items; keepPlaces: in last step's places, with holes where shapes
    /// were lost (false when that cannot be done: a shape joined, the order changed, too many holes).
    bool FillItems(bool keepPlaces, BodyPass& pass);
    /// itemsCounted: the items were laid out this step (m_liveItems counts the shapes on bodies).
    void UpdateStatics(bool itemsCounted = false);
    void FindPairs();
    void UpdatePairList();
    /// When one common shift leaves more than `allowed` escapees (m_escapees; twiceSum, held:
    /// the sum of twice the middles of the shifts the items allow, and how many were summed):
    /// splits the items into groups, each held by a shift of its own (m_groupShift,
    /// m_itemGroup), and lists the escapees again; returns how many groups, or 0 when the list
    /// must be made again.
    uint32_t SplitIntoGroups(size_t allowed, Vector3 twiceSum, uint32_t held);
    /// The common shift's escapees (m_escapees) and groups (m_itemGroup): returns how many
    /// groups hold the list (1: the common shift), or 0 when it must be made again.
    uint32_t FindShifts(size_t allowed);
    /// Last step's groups again, each with its members' mean shift now; 0 when they do not hold.
    uint32_t RegroupAsBefore(size_t allowed);
    /// Members of one group meeting the box around another (box: per group) become escapees;
    /// lists the escapees; returns groups, or 0 when too many escaped.
    uint32_t SeparateGroups(uint32_t groups, const Aabb* box, size_t allowed);
    void BuildPairList();
    /// Distance and direction (from li towards lj) between two shapes on bodies at their
    /// reference poses.
    void PairSeparation(uint32_t li, uint32_t lj, Vector3& n, float& d) const;
    /// Distance d and normal n (from the static shape towards the body) of item li (flags: its
    /// own) and static shape k, but for an upright capsule over the top face of a level box;
    /// false when they do not touch (a member stepping across onto the next box).
    bool StaticSeparation(uint32_t li, uint32_t k, uint8_t flags, Vector3& n, float& d) const;
    /// The static contacts of every item, from the static shapes remembered in its room.
    void FindStaticContacts();
    /// Moves each item's room along with it (remap: last step's item -> this step's; onlyLost:
    /// the survivors kept their order and every item of this step is one of them).
    void RemapStaticRooms(const std::vector<uint32_t>& remap, bool onlyLost);
    void RemapWarmStart();
    /// RemapWarmStart when items were lost, or shapes joined after the survivors: the pair list
    /// and the pushes follow in place (items below `survivors` are last step's, in order).
    void DropItems(uint32_t survivors);
    void StoreWarmStart();
    void Stabilize(float dt);
    void Solve(float dt);
    /// The passes' copy of the level contacts, each block's warm start applied as it is made.
    /// evenXZ: every body's inverse mass is the same along x and z.
    void BuildLevelBlocks(uint32_t padBody, bool evenXZ);
    /// One pass over the level blocks; returns the largest change of a push in it.
    float SolveLevelBlocks();
    /// One block whose lanes share a body, lane by lane; returns the largest change of a push.
    static float SolveSharedBlock(float* dxz, LevelBlock& blk);
    void FinishVelocities(float dt);
    /// queryBoxes: also lays out the query list (m_queryShapes, m_queryBounds) as the shapes move.
    void Publish(bool queryBoxes);
    void TrimScratch();
    template <class Self, class F>
    static void ForEachScratch(Self& self, F&& f);
    void CollectTouching();
    Vector3 Fallback(uint32_t idA, uint32_t idB) const;
    void Support(Vector3& n, float& d) const;
    ShapeGeom AtReference(uint32_t li) const;

    std::vector<SolverBody> m_solver;
    std::vector<Vector3> m_ref;
    std::vector<Vector3> m_dOld;
    std::vector<Vector3> m_velocity;

    // Shapes on bodies ("items"), by local index li.
    ScratchVector<Item> m_items;
    ScratchVector<uint8_t> m_itemFlags;
    ScratchVector<Aabb> m_itemBounds;  // swept over the step, plus half the margin (empty for a hole)
    uint32_t m_liveItems = 0;          // items that are not holes
    bool m_itemsInPlace = false;       // laid out in last step's places: the same ids in the same order
    CenterGrid m_grid;
    // Candidate pairs, kept for as long as nobody has moved out of the skin (see FindPairs): item
    // i's pairs (i, j), i < j, are m_listSecond[m_listStart[i] .. m_listStart[i + 1]), j ascending.
    std::vector<uint32_t> m_listSecond;
    std::vector<uint32_t> m_listIds;
    std::vector<Aabb> m_listBounds;
    bool m_pairListValid = false;
    uint64_t m_pairListBuilds = 0;
    std::vector<uint32_t> m_escapees;
    // Per item: its group (which shift keeps it in its grown box), kEscapee or kHole.
    static constexpr uint32_t kMaxGroups = 4;
    static constexpr uint8_t kEscapee = 0xFF;
    static constexpr uint8_t kHole = 0xFE;
    std::vector<uint8_t> m_itemGroup;
    Vector3 m_groupShift[kMaxGroups];
    uint32_t m_lastGroups = 0;  // groups that held the list in the last step (m_itemGroup filed by them)
    std::vector<Aabb> m_escapeeBounds;  // their boxes now, after group 0's shift
    std::vector<uint32_t> m_sweep;
    std::vector<std::pair<uint32_t, uint32_t>> m_extraPairs;  // this step's pairs of escapees
    std::vector<std::pair<uint32_t, uint32_t>> m_pairs;
    ScratchVector<LivePair> m_livePairs;  // this step's pairs whose boxes overlap
    ScratchVector<PairRow> m_pairRows;    // per item, for the live pairs
    std::vector<uint32_t> m_pairStart;
    std::vector<uint32_t> m_listStart;  // per item, and one past the last: where its pairs begin in the list

    // Static shapes, in array order, and the index they were last filed in.
    std::vector<uint32_t> m_staticShapes;
    std::vector<Aabb> m_staticBoundsNow;
    std::vector<ShapeGeom> m_staticGeoms;  // the static shapes as they were last seen
    std::vector<uint32_t> m_staticIds;
    std::vector<uint8_t> m_staticFlags;  // an unturned box, a trigger, listened to (Contacts.cpp)
    CellIndex m_staticIndex;
    bool m_staticBuilt = false;
    uint64_t m_staticBuilds = 0;
    std::vector<StaticRoom> m_staticRooms;  // per item
    std::vector<StaticRoom> m_roomsScratch;
    uint64_t m_roomsBuild = 0;  // the static index build the rooms were filled from
    std::vector<uint32_t> m_staticHits;

    ScratchVector<Contact> m_contacts;
    ScratchVector<StaticContact> m_staticContacts;
    ScratchVector<uint32_t> m_contactSlots;  // per contact: where its push is filed
    ScratchVector<StaticPush> m_staticKeys;  // per static contact (lambda unused)
    ScratchVector<uint32_t> m_penetrating;
    ScratchVector<uint32_t> m_penetratingStatic;
    float m_wMax = 0.0f;     // the largest inverse mass along any axis (PrepareShapes)
    bool m_evenXZ = true;    // every body's inverse mass is the same along x and z
    std::vector<uint8_t> m_heightContacts;  // per body: contacts that push along y (at most 2 counted)
    std::vector<uint32_t> m_staticRepeat;   // static contacts solved in every pass
    size_t m_levelContacts = 0;             // how many contacts are level
    std::vector<uint32_t> m_levelOrder;     // the level contacts (index in m_contacts), unless all are
    std::vector<LevelBlock> m_blocks;       // the passes' copy of them
    std::vector<uint32_t> m_blockContact;   // per lane: index in m_contacts, or kNoBody (padding)
    std::vector<uint8_t> m_blockShared;     // per block: two lanes share a body
    size_t m_layoutCount = ~size_t{0};      // the level contacts m_blockContact was laid out for,
    bool m_layoutAllLevel = false;          // whether all contacts were level then,
    std::vector<uint32_t> m_layoutOrder;    // and which they were, unless all were
    ScratchVector<float> m_levelW;          // per body: its inverse mass along x (the blocks' w)
    std::vector<uint32_t> m_tilted;         // the other contacts (and those of bodies with x or z frozen)
    std::vector<float> m_dxz;               // the passes' displacements: x and z per body
    std::vector<float> m_dy;                // and y
    std::vector<Listened> m_listened;
    std::vector<std::pair<uint32_t, uint32_t>> m_triggerCandidates;  // shape indices
    std::vector<TouchingPair> m_touching;

    // Last step's pushes (warm start): on the kept pair list, on last step's extra pairs, and on
    // static contacts (by item, ascending). Items are matched to last step's by their ids. The
    // sign tells the kind of normal the push was made for (level or vertical +, any other -): a
    // push is only carried to a contact of the same kind.
    std::vector<float> m_listLambda;        // parallel to m_listSecond
    std::vector<uint32_t> m_oldListSecond;  // while a new list is made
    std::vector<uint32_t> m_oldListStart;
    std::vector<float> m_oldListLambda;
    std::vector<float> m_extraLambda;  // parallel to m_extraPairs, read from last step's
    std::vector<std::pair<uint32_t, uint32_t>> m_prevExtraPairs;
    std::vector<float> m_prevExtraLambda;
    ScratchVector<StaticPush> m_staticWarm;
    std::vector<uint32_t> m_prevItemIds;
    std::vector<uint32_t> m_itemRemap;  // last step's item -> this step's
    std::vector<std::pair<uint32_t, uint32_t>> m_idOrder;
    std::vector<CarriedPush> m_carry;  // pushes waiting for the next pair list
    bool m_carryReady = false;
    size_t m_itemsHighWater = 0;  // most items since the arrays were last trimmed

    // Queries.
    bool m_queryDirty = true;
    bool m_staticsDirty = true;
    bool m_queryGridBuilt = false;
    bool m_queriedSinceStep = false;
    int m_queriesSinceChange = 0;
    std::vector<uint32_t> m_queryShapes;
    std::vector<Aabb> m_queryBounds;
    CenterGrid m_queryGrid;

    Vector3 m_fallbacks[64];
};

}  // namespace engine::physics
