/*
 * Draws one RenderFrame with two shader programs: a full-viewport sky triangle, then instanced
 * meshes. The constructor links the programs and looks up their uniforms; Draw clears the target,
 * calls DrawSky, uploads the instances of the ordered batches into one shared buffer and walks the
 * same order again to draw them. MeshFor builds a mesh on the GPU the first time a batch needs it
 * and keeps it until the destructor. UploadInstances and the draw loop each keep a running
 * instance offset, and these must advance alike. GL state carries over between the steps, so their
 * order matters.
 */
#include "app/desktop/Gl.h"

#include "app/desktop/SceneRenderer.h"

#include <algorithm>
#include <cstddef>
#include <glm/gtc/type_ptr.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/desktop/DriverAllocations.h"
#include "engine/platform/Log.h"

namespace cellstorm::app::desktop {

namespace {

// Shader bodies without their #version line: the desktop build puts "#version 330 core" in front,
// a WebGL 2 build "#version 300 es" (kShaderHeader). So they use only what both languages have.

constexpr const char* kMeshVertex = R"(
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iNormalScale;
layout(location = 8) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out vec2 vShadow;
flat out float vShading;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    // M * (n / s^2) is the inverse transpose of M = R S applied to n.
    vNormal = mat3(model) * (aNormal * iNormalScale.xyz);
    // A shadow's or a particle's vertex colour is its place on the square instead of a colour.
    bool round = iNormalScale.w < -0.5;
    vColor = round ? iColor : iColor * aColor;
    vShadow = round ? aColor.xy : vec2(0.0);
    vShading = iNormalScale.w;
    gl_Position = uViewProj * world;
}
)";

// Shading modes (vShading): -2 a round particle, -1 a blob shadow, 0 unlit, 1 lit, 2 lit with a
// rim. Particles and shadows are squares on which a disc is drawn: a shadow fades out from its
// middle to its rim, a particle is solid with a soft edge.
// Lit surfaces: ambient plus the sun's diffuse light, and for models a soft darker rim where the
// surface turns away from the camera (cells read as round, soft bodies). A colour the light pushes
// past 1 is scaled down as a whole, so no channel clips and the hue stays. Fog mixes lit surfaces
// towards its colour and fades unlit ones (shadows, particles) out.
constexpr const char* kMeshFragment = R"(
precision highp float;
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
in vec2 vShadow;
flat in float vShading;
uniform vec3 uAmbient;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uCamera;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
    vec3 c = vColor.rgb;
    float alpha = vColor.a;
    if (vShading < -0.5) {
        float r = length(vShadow);
        if (r >= 1.0) discard;
        alpha *= 1.0 - smoothstep(vShading < -1.5 ? 0.7 : 0.35, 1.0, r);
    }
    if (vShading > 0.5) {
        vec3 n = normalize(vNormal);
        float diffuse = max(dot(n, -uSunDir), 0.0);
        c *= uAmbient + uSunColor * diffuse;
        if (vShading > 1.5) {
            float facing = max(dot(n, normalize(uCamera - vWorld)), 0.0);
            float rim = 1.0 - facing;
            c *= 1.0 - 0.35 * rim * rim * rim;
        }
        float top = max(max(c.r, c.g), max(c.b, 1.0));
        c /= top;
    }
    if (uFog == 1) {
        float d = length(vWorld - uCamera);
        float f = uFogRange.y > uFogRange.x ? clamp((d - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0)
                                             : (d >= uFogRange.y ? 1.0 : 0.0);
        if (vShading > 0.5) {
            c = mix(c, uFogColor, f);
        } else {
            alpha *= 1.0 - f;
        }
    }
    fragColor = vec4(clamp(c, 0.0, 1.0), alpha);
}
)";

// One triangle covering the viewport; the fragment shader finds each pixel's view direction.
constexpr const char* kSkyVertex = R"(
precision highp float;
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// For a camera view, the pixel is taken back to world space on the near and far planes, and the
// line between the two points gives the view direction. Its angle above the horizon, divided by a
// quarter turn, mixes the colours: dir.y = 0.5 is 30 degrees, so a third of the way to uTop.
// Directions below the horizon clamp to 0 and show plain uHorizon. Without a camera the height on
// screen stands in, so the middle row (vNdc.y = 0) is an even mix. Mode 0 returns before any of
// this.
constexpr const char* kSkyFragment = R"(
precision highp float;
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform int uMode;
uniform int uHasCamera;
uniform vec4 uSolid;
uniform vec4 uTop;
uniform vec4 uHorizon;
out vec4 fragColor;
void main() {
    if (uMode == 0) { fragColor = vec4(uSolid.rgb, 1.0); return; }
    float elevation;
    if (uHasCamera == 1) {
        vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
        vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
        vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
        elevation = clamp(asin(clamp(dir.y, -1.0, 1.0)) / 1.5707963, 0.0, 1.0);
    } else {
        elevation = clamp(vNdc.y * 0.5 + 0.5, 0.0, 1.0);
    }
    fragColor = vec4(mix(uHorizon.rgb, uTop.rgb, elevation), 1.0);
}
)";

// Passes the header and the body as two strings that GL joins, which puts the version line first
// as GLSL demands. On failure the log is read before the shader is deleted, then thrown, so a
// returned id is always a compiled shader.
uint32_t Compile(GLenum type, const char* body) {
    GLuint shader = glCreateShader(type);
    const char* sources[] = {kShaderHeader, body};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw std::runtime_error(std::string("shader does not compile: ") + log);
    }
    return shader;
}

uint32_t Link(const char* vertex, const char* fragment) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are still attached, so this only marks them; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw std::runtime_error(std::string("shaders do not link: ") + log);
    }
    return program;
}

// Drops the alpha. Like SetColor4, it writes to whichever program is current, so glUseProgram must
// come first.
void SetColor3(int location, const engine::Color& c) {
    glUniform3f(location, c.r, c.g, c.b);
}
void SetColor4(int location, const engine::Color& c) {
    glUniform4f(location, c.r, c.g, c.b, c.a);
}

// Points the instance attributes (locations 2..7) at the instance buffer from instance `first` on.
void BindInstanceAttributes(size_t first) {
    // GL reads the pointer arguments below as byte offsets into the bound array buffer. Both the
    // VAO and the instance buffer must be bound before this runs.
    const auto stride = static_cast<GLsizei>(sizeof(InstanceData));
    const size_t base = first * sizeof(InstanceData);
    // A mat4 does not fit one attribute, so its four columns take locations 2 to 5, each 16 bytes
    // after the last; the vertex shader puts them together again.
    for (int i = 0; i < 4; ++i) {
        glVertexAttribPointer(
            2 + i, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void*>(base + offsetof(InstanceData, model) + sizeof(float) * 4 * i));
    }
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + offsetof(InstanceData, color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + offsetof(InstanceData, normalScale)));
}

}  // namespace

SceneRenderer::SceneRenderer() {
    DriverAllocations shaderCompiler;
    m_meshProgram = Link(kMeshVertex, kMeshFragment);
    m_skyProgram = Link(kSkyVertex, kSkyFragment);
    // A uniform that the linker dropped gets location -1, which the glUniform calls silently
    // ignore.
    m_uViewProj = glGetUniformLocation(m_meshProgram, "uViewProj");
    m_uAmbient = glGetUniformLocation(m_meshProgram, "uAmbient");
    m_uSunDir = glGetUniformLocation(m_meshProgram, "uSunDir");
    m_uSunColor = glGetUniformLocation(m_meshProgram, "uSunColor");
    m_uCamera = glGetUniformLocation(m_meshProgram, "uCamera");
    m_uFog = glGetUniformLocation(m_meshProgram, "uFog");
    m_uFogColor = glGetUniformLocation(m_meshProgram, "uFogColor");
    m_uFogRange = glGetUniformLocation(m_meshProgram, "uFogRange");
    m_uSkyInvViewProj = glGetUniformLocation(m_skyProgram, "uInvViewProj");
    m_uSkyMode = glGetUniformLocation(m_skyProgram, "uMode");
    m_uSkyHasCamera = glGetUniformLocation(m_skyProgram, "uHasCamera");
    m_uSkySolid = glGetUniformLocation(m_skyProgram, "uSolid");
    m_uSkyTop = glGetUniformLocation(m_skyProgram, "uTop");
    m_uSkyHorizon = glGetUniformLocation(m_skyProgram, "uHorizon");
    // The sky has no vertex attributes, as its corners come from gl_VertexID, but the core profile
    // still refuses to draw without a bound vertex array.
    glGenVertexArrays(1, &m_skyVao);
    glGenBuffers(1, &m_instanceBuffer);
}

SceneRenderer::~SceneRenderer() {
    // Only the GL objects need deleting by hand; the model references go when the map itself is
    // destroyed. The context must still be current here.
    for (auto& [key, mesh] : m_meshes) {
        glDeleteVertexArrays(1, &mesh.vao);
        glDeleteBuffers(1, &mesh.vbo);
        glDeleteBuffers(1, &mesh.ibo);
    }
    glDeleteBuffers(1, &m_instanceBuffer);
    glDeleteVertexArrays(1, &m_skyVao);
    glDeleteProgram(m_meshProgram);
    glDeleteProgram(m_skyProgram);
}

// Returns the cached mesh for the batch's key, building and uploading it on first use. The
// reference stays valid as more meshes are added, since std::map does not move its elements.
// Entries are never evicted. A build changes the vertex array and array buffer bindings, so
// callers must bind their own afterwards.
SceneRenderer::GpuMesh& SceneRenderer::MeshFor(const RenderBatch& batch) {
    const MeshKey key = batch.mesh;
    // MeshKey has only equality, while the map needs an ordering, which a tuple of its parts
    // supplies. Two batches share a mesh only if kind, variant and model pointer all match.
    auto id = std::make_tuple(static_cast<int>(key.kind), static_cast<int>(key.variant), key.model);
    auto it = m_meshes.find(id);
    if (it != m_meshes.end()) return it->second;
    MeshData data = BuildMesh(key);
    GpuMesh mesh;
    // Without this reference a freed model's address could be reused by a new model, which would
    // then find the old mesh under its key.
    mesh.model = batch.model;
    mesh.indexCount = static_cast<int>(data.indices.size());
    glGenVertexArrays(1, &mesh.vao);
    glBindVertexArray(mesh.vao);
    glGenBuffers(1, &mesh.vbo);
    // glVertexAttribPointer records the array buffer bound at the time of the call, so this
    // binding has to precede the per-vertex attributes 0, 1 and 8.
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<const void*>(offsetof(MeshVertex, color)));
    glGenBuffers(1, &mesh.ibo);
    // The index buffer binding is stored in the vertex array, so it must be made while mesh.vao is
    // bound; Draw then gets the indices just by binding the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    // From here on the pointers refer to the shared instance buffer instead of this mesh's own
    // vertices.
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    for (int i = 2; i <= 7; ++i) {
        glEnableVertexAttribArray(i);
        // A divisor of 1 steps the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(i, 1);
    }
    BindInstanceAttributes(0);
    glBindVertexArray(0);
    return m_meshes.emplace(id, mesh).first->second;
}

void SceneRenderer::UploadInstances(const RenderFrame& frame) {
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    // Grows by half as much again as needed, so a slowly rising count does not resize every frame:
    // 2000 instances reserve 3000, while 100 get the minimum of 1024. The capacity must cover all
    // the batches in frame.order, because the glBufferSubData calls below cannot enlarge the
    // storage.
    if (frame.instanceCount > m_instanceCapacity) {
        m_instanceCapacity = std::max<size_t>(frame.instanceCount * 3 / 2, 1024);
    }
    // Orphan last frame's storage so the driver need not wait for draws still reading it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_instanceCapacity * sizeof(InstanceData)), nullptr,
                 GL_STREAM_DRAW);
    size_t first = 0;
    // Batches are packed in draw order, not in their order in frame.batches. With batches of 3 and
    // 5 instances, the second starts at instance 3, the offset at which Draw will look for it.
    for (uint32_t index : frame.order) {
        const auto& instances = frame.batches[index].instances;
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(InstanceData)),
                        static_cast<GLsizeiptr>(instances.size() * sizeof(InstanceData)), instances.data());
        first += instances.size();
    }
}

// Fills the view without touching depth, so every mesh drawn later covers it. It leaves depth
// testing and depth writes off, and Draw has to turn them on again for the meshes.
void SceneRenderer::DrawSky(const RenderFrame& frame) {
    glUseProgram(m_skyProgram);
    glUniform1i(m_uSkyMode, frame.skyMode == engine::SkyMode::Gradient ? 1 : 0);
    glUniform1i(m_uSkyHasCamera, frame.hasCamera ? 1 : 0);
    // Takes clip space back to world space. The shader reads it only for a gradient with a camera.
    engine::Matrix4 inv = glm::inverse(frame.projection * frame.view);
    glUniformMatrix4fv(m_uSkyInvViewProj, 1, GL_FALSE, glm::value_ptr(inv));
    SetColor4(m_uSkySolid, frame.skyColor);
    SetColor4(m_uSkyTop, frame.skyTopColor);
    SetColor4(m_uSkyHorizon, frame.skyHorizonColor);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(m_skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++m_drawCalls;
}

// Renders the whole frame and resets the counters first, so they describe this call alone. It sets
// the state it depends on itself rather than trusting what the previous frame left.
void SceneRenderer::Draw(const RenderFrame& frame, const ViewFit& fit) {
    // The driver finishes starting up on the first frame it draws.
    std::optional<DriverAllocations> driverStartUp;
    // The optional keeps the object alive until Draw returns, by either exit, and leaves it out on
    // later frames.
    if (m_firstDraw) driverStartUp.emplace();
    m_firstDraw = false;
    m_drawCalls = 0;
    m_triangles = 0;
    // glClear ignores the viewport but obeys the scissor box, so the scissor must be off for the
    // bars around the view to be cleared too.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, fit.drawableWidth, fit.drawableHeight);
    glClearColor(0, 0, 0, 1);
    // glClear also obeys the depth mask. A frame that ended after the sky left it off, and the
    // depth buffer would then keep its old contents.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(fit.x, fit.y, fit.width, fit.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(fit.x, fit.y, fit.width, fit.height);
    glDisable(GL_BLEND);
    DrawSky(frame);
    // With no camera or no batches the frame is just the sky: LastDrawCalls is 1 and LastTriangles
    // is 0.
    if (!frame.hasCamera || frame.order.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }

    UploadInstances(frame);
    glUseProgram(m_meshProgram);
    engine::Matrix4 viewProj = frame.projection * frame.view;
    glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    SetColor3(m_uAmbient, frame.ambient);
    glUniform3f(m_uSunDir, frame.sunDirection.x, frame.sunDirection.y, frame.sunDirection.z);
    glUniform3f(m_uSunColor, frame.sunColor.x, frame.sunColor.y, frame.sunColor.z);
    glUniform3f(m_uCamera, frame.cameraPosition.x, frame.cameraPosition.y, frame.cameraPosition.z);
    glUniform1i(m_uFog, frame.fog ? 1 : 0);
    SetColor3(m_uFogColor, frame.fogColor);
    glUniform2f(m_uFogRange, frame.fogStart, frame.fogEnd);

    glEnable(GL_DEPTH_TEST);
    // At equal depth the fragment drawn first stays.
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);  // the sky turned depth writes off
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The world is left-handed (+z forward): faces wound counter-clockwise about their outward
    // normal show up clockwise on screen.
    glFrontFace(GL_CW);
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    size_t first = 0;
    bool blending = false;
    for (uint32_t index : frame.order) {
        const RenderBatch& batch = frame.batches[index];
        // Blending is switched on once and stays on for the rest of the loop, so frame.order must
        // list every opaque batch before the first transparent one. An opaque batch after that
        // point would be drawn without writing depth.
        if (batch.transparent && !blending) {
            blending = true;
            glEnable(GL_BLEND);
            // Alpha has its own factors so that an opaque target stays opaque: drawing alpha 0.5
            // over 1 gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        }
        GpuMesh& mesh = MeshFor(batch);
        glBindVertexArray(mesh.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
        // OpenGL 3.3 has no draw call that starts at a given instance, so the attribute pointers
        // are moved to this batch's first instance instead.
        BindInstanceAttributes(first);
        const auto count = static_cast<GLsizei>(batch.instances.size());
        // The null pointer means offset 0 in the index buffer held by the vertex array; the index
        // type must match the uint16_t indices of MeshData.
        glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr, count);
        ++m_drawCalls;
        // A mesh of 36 indices drawn for 10 instances adds 12 * 10 = 120 triangles.
        m_triangles += static_cast<size_t>(mesh.indexCount / 3) * batch.instances.size();
        // Must advance exactly as in UploadInstances, or the following batches would read their
        // neighbours' instances.
        first += batch.instances.size();
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace cellstorm::app::desktop
