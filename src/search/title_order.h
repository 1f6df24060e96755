// Titles in the order a Chinese user looks for them in a list: by pinyin, with Latin titles
// among them by their letters (贪吃蛇 as "tanchishe", after "Pac-Man" and before "Tank"), numbers
// by their value ("关卡2" before "关卡10") and before letters, letter case, full-width forms,
// blanks, punctuation and symbols left out of the comparison. A character with several readings
// goes by its usual one (重 as "zhong"). Titles that compare alike keep the order they came in.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace gamebox {

// What a title is compared by: two titles are in order when their keys are.
std::u32string TitleOrderKey(const QString& title);

// The positions of titles, in title order.
std::vector<int> TitleOrder(const QStringList& titles);
// The same with the keys made already (TitleOrderKey of each title).
std::vector<int> TitleOrder(const std::vector<std::u32string>& keys);

}  // namespace gamebox
