/*
 * Builds an incoming text message in memory, with sender, recipient and body, so that a test can
 * pass it straight to a handler's process() without a link delivering it.
 */
#pragma once

#include "protocol/ChatBodies.h"
#include "protocol/MessageModel.h"

#include <QString>

#include <memory>

// A customer's text addressed to the agent, as the link hands it to a chat handler.
inline std::shared_ptr<MessageModel> customerText(qint64 mid, const QString& customer, const QString& app,
                                                  const QString& agent) {
    auto model = std::make_shared<MessageModel>();
    model->mid = mid;
    // Date and content are fixed, so two messages between the same customer and agent differ by
    // mid alone.
    model->datetime = QStringLiteral("2026-01-05 10:01:00");
    model->from = std::make_shared<MessageSourceModel>();
    model->from->pin = customer;
    model->from->app = app;
    model->to = std::make_shared<MessageSourceModel>();
    model->to->pin = agent;
    auto body = std::make_shared<ChatMessageSubMsgModel>();
    body->type = QStringLiteral("text");
    auto text = std::make_shared<TextChatMessage>();
    text->content = QStringLiteral("你好");
    body->realChatMessage = text;
    model->subMsgModel = body;
    return model;
}
