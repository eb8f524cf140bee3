#pragma once

#include <QColor>
#include <QSizeF>

class QWidget;

// Frame helpers and the few fixed looks (rounded corners, thin grey border)
// that screens and cells apply to their views. Coordinates are points;
// setters take floats and keep the rest of the frame.
namespace UIViewExpand {

float orginX(const QWidget* v);
void setOrginX(QWidget* v, float x);
float orginY(const QWidget* v);
void setOrginY(QWidget* v, float y);
float width(const QWidget* v);
void setWidth(QWidget* v, float w);
float height(const QWidget* v);
void setHeight(QWidget* v, float h);
QSizeF size(const QWidget* v);
void setSize(QWidget* v, QSizeF size);
float maxWidth(const QWidget* v);
float maxHeight(const QWidget* v);
double centerX(const QWidget* v);
double centerY(const QWidget* v);
void setCenterX(QWidget* v, double x);
void setCenterY(QWidget* v, double y);
void setOrginXCenter(QWidget* v);
void setOrginYCenter(QWidget* v);
void setOffSetX(QWidget* v, float x);
void setRightOfSuper(QWidget* v, double margin);
// Adapt a layout drawn for a 320-point-wide screen to the screen's width.
void setAdjustWidth(QWidget* v);
void setAdjustX(QWidget* v);

void showCornerRadius(QWidget* v, float radius);
void showCornerRadius(QWidget* v);
void showCircle(QWidget* v);
void showLayer(QWidget* v);
void showLayerNotCorner(QWidget* v);
void showLayerWithColor(QWidget* v, const QColor& color, float cornerRadius, float borderWidth);

// The screen width in points: the main window's width.
int screenWidth();
// The screen height in points: the main window's height.
int screenHeight();

} // namespace UIViewExpand
