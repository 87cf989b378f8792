#pragma once

#include <memory>

#include "engine/events/EventDispatcher.h"
#include "engine/scene/Scene.h"

// How a screen switches its touch off and on: its own touch listener, or the engine's whole
// event dispatcher.
enum class TouchSwitch { Listener, Dispatcher };

// What every screen shares: creation, the phone squeeze, delayed registration of its touch
// and key listeners, touch switching and the touch point.
class ScreenLayer : public engine::Layer {
  public:
    // A new scene holding one initialised instance of the screen `T`.
    template <class T, class... Args>
    static std::unique_ptr<engine::Scene> makeScene(Args&&... args) {
        auto scene = engine::Scene::create();
        auto layer = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = scene->addChild(std::move(layer));
        // Through the base: screens keep their init() protected.
        static_cast<ScreenLayer*>(raw)->init();
        return scene;
    }

    // Creates and registers the touch and key listeners.
    void setTouchRegister();
    void HoldTouchOFF(float seconds);
    void DisableTouch();
    void EnableTouch();

    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    // A cancelled touch is handled as one that ended.
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) {
        onTouchEnded(touch, event);
    }
    virtual void onKeyReleased(engine::KeyCode code, engine::Event* event);
    // Per-frame update; nothing by default.
    virtual void update(float delta);

    engine::TouchListener* getTouchListener() const { return touchListener_.get(); }
    engine::KeyListener* getKeyListener() const { return keyListener_.get(); }
    // The last touch location in the layer's own coordinates.
    engine::Vec2 getTouchPoint() const { return touchPoint; }
    // Whether the touch point falls in the node's box, wherever in the layer's tree the node
    // stands (the point is converted into its parent's space).
    bool touchHits(const engine::Node* node) const;

    void onExit() override;
    ~ScreenLayer() override;

  protected:
    explicit ScreenLayer(TouchSwitch touchSwitch) : touchSwitch_(touchSwitch) {}

    virtual bool init() = 0;
    // The phone squeeze, along x in landscape and along y in portrait.
    void applyPhoneSqueeze();
    // Schedules setTouchRegister once after `seconds`.
    void scheduleTouchRegister(float seconds);
    // Stores the touch's location in the layer's coordinates as the touch point.
    void updateTouchPoint(engine::Touch* touch);

    engine::Vec2 touchPoint;

  private:
    TouchSwitch touchSwitch_;
    std::shared_ptr<engine::TouchListener> touchListener_;
    std::shared_ptr<engine::KeyListener> keyListener_;
};
