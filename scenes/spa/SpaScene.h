#pragma once

#include <array>
#include <span>
#include <vector>

#include "app/ActivityFrame.h"
#include "engine/events/Touch.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderTarget.h"
#include "engine/scene/Sprite.h"

// One picture of a face, where it goes and the z-order it ends with.
struct SpaPicture {
    const char* picture;
    engine::Vec2 position;
    int z = 0;
};

// What tells the bride's spa from the groom's: the face and the homes of the sensor drops.
struct SpaFace {
    static constexpr int kDrops = 30;

    // In list order; index 3 shows the open eyes, index 5 the closed eyes, and 0 to 3 are
    // copied into the render target.
    std::span<const SpaPicture> layers;
    SpaPicture dust;
    SpaPicture blackDots;
    std::array<SpaPicture, 2> eyePatches;
    // Masks 1, 2 and 3, all at one place: the face centre.
    std::array<const char*, 3> masks;
    engine::Vec2 maskPosition;
    std::array<engine::Vec2, kDrops> dropHomes;
};

// The spa treatment both spa scenes share: a face to clean in six steps with the tools of a
// panel at the bottom. Tools are dragged from the panel over the face: brushes erase a copy of
// the face to reveal a mask, showers wet the sensor drops and rinse the mask off, drying tools
// dry them again, the steamer, powder and shiner are held on the face for 5 s, and two cucumber
// slices go on the eyes. Seven finishing marks complete the level.
class SpaScene : public ActivityFrame {
  public:
    static constexpr int kTools = 16;
    static constexpr int kSteps = 6;
    static constexpr int kDrops = SpaFace::kDrops;
    static constexpr int kNoTool = -1;
    static constexpr int kOpenEyes = 3;
    static constexpr int kClosedEyes = 5;

    // Icon opacities.
    static constexpr int kAvailable = 255;
    static constexpr int kNotYet = 100;
    static constexpr int kInUse = 0;
    // Sensor drop tags.
    static constexpr int kDropReset = 1;
    static constexpr int kDropBrushed = 5;
    static constexpr int kDropWet = 10;
    // Eye patch tags.
    static constexpr int kPatchFree = 1;
    static constexpr int kSliceOnEye = 10;
    static constexpr int kPatchCleared = -1;

    static constexpr engine::Vec2 kParked{100000, 100000};
    static constexpr double kHoldTime = 5.0;
    static constexpr double kFollowUpDelay = 0.6;

    enum class ToolKind { Brush, Shower, Drying, Hold, Cucumber };

    // The seven finishing marks and whether the completion cue has played.
    struct Marks {
        bool dried0 = false;
        bool dried1 = false;
        bool steamed = false;
        bool dried3 = false;
        bool dried4 = false;
        bool powdered = false;
        bool shined = false;
        bool cueDone = false;

        bool complete() const {
            return dried0 && dried1 && steamed && dried3 && dried4 && powdered && shined;
        }
    };

    static ToolKind toolKind(int tool);

    void createCharacter();
    void createPanel();
    // Shows the current step and resets the face for it.
    void setPanel();
    void startEyeBlink();
    void stopEyeBlink(bool open);

    // The offset of the held tool from the touch point.
    engine::Vec2 adjustPosition() const;
    // Stamps the eraser along the touch's last movement, `offset` from the finger.
    void drawTexture(engine::Touch* touch, engine::Vec2 offset);
    // Fills the render target with a copy of the unmasked face.
    void reSetDraw();
    // Stops the exclusive sound, plays the cue once the level is complete, and sends a held
    // tool back to the panel.
    void toolTouchEnd();

    const std::vector<engine::Sprite*>& getCharacterLayers() const { return characterLayers; }
    engine::Sprite* getDust() const { return dust; }
    engine::Sprite* getBlackDots() const { return blackDots; }
    const std::vector<engine::Sprite*>& getEyePatches() const { return eyePatches; }
    // Masks 1, 2, 3 at indexes 0, 1, 2.
    const std::vector<engine::Sprite*>& getMasks() const { return masks; }
    const std::vector<engine::Sprite*>& getDrops() const { return drops; }
    engine::Vec2 dropHome(int i) const { return face_.dropHomes[static_cast<std::size_t>(i)]; }
    engine::Vec2 faceCentre() const { return face_.maskPosition; }
    engine::RenderTarget* getRenderTarget() const { return renderTarget; }
    engine::Sprite* getBrushStamp() const { return brushStamp; }
    engine::Sprite* getPanel() const { return panel; }
    engine::Sprite* getPreviousArrow() const { return previousArrow; }
    engine::Sprite* getNextArrow() const { return nextArrow; }
    engine::Sprite* getIcon(int tool) const { return icons[static_cast<std::size_t>(tool)]; }
    engine::Sprite* getBowl(int n) const { return bowls[static_cast<std::size_t>(n)]; }
    engine::Sprite* getHeldToolSprite(int tool) const {
        return heldTools[static_cast<std::size_t>(tool)];
    }
    engine::Sprite* getBackground() const { return background; }
    engine::Sprite* getSoundLimiter() const { return soundLimiter; }
    engine::ParticleSystem* getWater() const { return water; }
    engine::ParticleSystem* getSteam() const { return steam; }
    engine::ParticleSystem* getYellowLight() const { return yellowLight; }
    engine::ParticleSystem* getPinkLight() const { return pinkLight; }
    int getCurrentStep() const { return currentStep; }
    int getHeldTool() const { return heldTool; }
    const Marks& getMarks() const { return marks; }

    void onExit() override;

  protected:
    SpaScene(const SpaFace& face, const FrameSettings& settings);

    void buildScene() override;
    void resetCounters() override;

    void touchBeganFirst(engine::Touch* touch) override;
    void sceneTouchBegan(engine::Touch* touch) override;
    void sceneTouchMoved(engine::Touch* touch) override;
    void sceneTouchEnded(engine::Touch* touch) override;

  private:
    void pickUp(int tool);
    void placeHeldTool();
    void brushMoved(engine::Touch* touch);
    void showerMoved();
    void dryingMoved();
    void holdMoved();
    void cucumberMoved();
    // The end of a sub-task: the sparkle at the centre point.
    void sparkle();
    // Sets the mark of a finished tool and runs its step-plan follow-up.
    void followUp(int finished);
    void setIconOpacity(int tool, int opacity) { getIcon(tool)->setOpacity(opacity); }
    engine::ParticleSystem* particlesOf(int tool) const;
    engine::Vec2 iconPositionInLayer(int tool) const;

    const SpaFace& face_;

    engine::Sprite* soundLimiter = nullptr;
    engine::Sprite* background = nullptr;
    std::vector<engine::Sprite*> characterLayers;
    engine::Sprite* dust = nullptr;
    engine::Sprite* blackDots = nullptr;
    std::vector<engine::Sprite*> eyePatches;
    std::vector<engine::Sprite*> masks;
    std::vector<engine::Sprite*> drops;
    engine::RenderTarget* renderTarget = nullptr;
    engine::Sprite* brushStamp = nullptr;
    engine::Sprite* panel = nullptr;
    engine::Sprite* previousArrow = nullptr;
    engine::Sprite* nextArrow = nullptr;
    std::vector<engine::Sprite*> icons;
    std::vector<engine::Sprite*> bowls;
    std::vector<engine::Sprite*> heldTools;
    engine::ParticleSystem* water = nullptr;
    engine::ParticleSystem* steam = nullptr;
    engine::ParticleSystem* yellowLight = nullptr;
    engine::ParticleSystem* pinkLight = nullptr;
    int currentStep = 0;
    int heldTool = kNoTool;
    Marks marks;
};
