#pragma once
// The chat window in its interface-manager slot, and what the layers below ask of it: system
// lines, the input line's text and focus, the capture announcement and the message list's place.
void InstallChatWindow();
