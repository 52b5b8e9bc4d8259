#pragma once
/// Draws a RenderFrame with OpenGL 3.3 core: the sky, then one instanced draw per batch.
///
/// Shading: the instance colour (times the mesh's vertex colour) lit by the ambient term plus one
/// directional light (Lambert), models with a soft rim, then linear fog by distance from the
/// camera; shadows and particles fade into the fog instead. Opaque batches write depth; blended ones
/// (materials with alpha below 1, particles) draw after them, far to near, without writing depth. All
/// instances of a frame go into one stream buffer, orphaned and refilled each frame; it only grows. Needs a
/// current GL context for its whole life.

#include <cstdint>
#include <map>
#include <tuple>

#include "app/desktop/FrameBuilder.h"
#include "app/desktop/MeshLibrary.h"
#include "app/desktop/ViewFit.h"

namespace cellstorm::app::desktop {

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Clears the drawable (bars black), then draws the frame into the view.
    void Draw(const RenderFrame& frame, const ViewFit& fit);

    /// Draw calls of the last Draw (the sky counts as one).
    int LastDrawCalls() const { return m_drawCalls; }
    size_t LastTriangles() const { return m_triangles; }

private:
    struct GpuMesh {
        uint32_t vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
        engine::ModelRef model;  // a model's mesh keeps its model (and so its key's address) alive
    };
    GpuMesh& MeshFor(const RenderBatch& batch);
    void DrawSky(const RenderFrame& frame);
    void UploadInstances(const RenderFrame& frame);

    uint32_t m_meshProgram = 0;
    uint32_t m_skyProgram = 0;
    uint32_t m_skyVao = 0;
    uint32_t m_instanceBuffer = 0;
    size_t m_instanceCapacity = 0;  // in instances
    std::map<std::tuple<int, int, const engine::Model*>, GpuMesh> m_meshes;
    bool m_firstDraw = true;
    int m_drawCalls = 0;
    size_t m_triangles = 0;

    // Uniform locations.
    int m_uViewProj = -1, m_uAmbient = -1, m_uSunDir = -1, m_uSunColor = -1, m_uCamera = -1, m_uFog = -1,
        m_uFogColor = -1, m_uFogRange = -1;
    int m_uSkyInvViewProj = -1, m_uSkyMode = -1, m_uSkyTop = -1, m_uSkyHorizon = -1, m_uSkySolid = -1,
        m_uSkyHasCamera = -1;
};

}  // namespace cellstorm::app::desktop
