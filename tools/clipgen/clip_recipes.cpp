#include "tools/clipgen/clip_recipes.h"

namespace clipgen {

// In the clip table's order, clip 1 first; each row's comment gives the
// clip's number and first caption. Decays: the sound dies away by itself
// before the clip's end. FadesOut: a bed, tune or siren that is faded out
// over the clip's last seconds.
const std::array<ClipRecipe, clips::kClipCount> kClipRecipes = {{
    {creaking_door_slam, Ending::Decays},      // 1 恐怖关门
    {tired_swear, Ending::Decays},             // 2 我累个擦
    {midnight_mystery, Ending::FadesOut},      // 3 神秘声音; also 午夜惊魂
    {old_phone_ring, Ending::Decays},          // 4 接电话
    {fear, Ending::FadesOut},                  // 5 害怕恐惧
    {guzheng_sweep, Ending::Decays},           // 6 古风转场
    {can_collector, Ending::Decays},           // 7 收易拉罐
    {determination_theme, Ending::FadesOut},   // 8 Tolma决心
    {roaring_laughter, Ending::Decays},        // 9 哄堂大笑
    {police_siren, Ending::FadesOut},          // 10 警笛长鸣
    {sealed_door_haunting, Ending::FadesOut},  // 11 封门灵异
    {mountain_patrol, Ending::Decays},         // 12 巡山
    {scary_rumble, Ending::FadesOut},          // 13 可怕声音
    {rong_momo, Ending::Decays},               // 14 容嬷嬷
    {overnight_riches, Ending::Decays},        // 15 一夜暴富
    {flirting, Ending::Decays},                // 16 正在泡妞
    {lion_roar, Ending::Decays},               // 17 狮子吼叫
    {paragraph_chime, Ending::Decays},         // 18 段落转场
    {villain_laugh, Ending::Decays},           // 19 Dravik笑
    {gunshot_knockdown, Ending::Decays},       // 20 一枪撩到
    {echoing_gunshot, Ending::Decays},         // 21 回荡枪声
    {audience_applause, Ending::Decays},       // 22 观众掌声
    {horror_scream, Ending::FadesOut},         // 23 恐怖啊叫
    {red_alert, Ending::FadesOut},             // 24 红色警报
    {record_scratch, Ending::FadesOut},        // 25 刮痧转场
    {rooster_dance, Ending::FadesOut},         // 26 公鸡舞曲
    {chirp, Ending::Decays},                   // 27 啾声转场
    {alarm_beeps, Ending::FadesOut},           // 28 警报音
    {haunting, Ending::FadesOut},              // 29 灵异恐怖
    {jungle_ghosts, Ending::FadesOut},         // 30 丛林鬼叫
    {light_shimmer, Ending::FadesOut},         // 31 轻光声音
    {eerie_music_box, Ending::FadesOut},       // 32 诡异声音
    {cow_moo, Ending::Decays},                 // 33 牛叫声
    {pigsy_folk_tune, Ending::Decays},         // 34 八戒背媳
    {air_raid_siren, Ending::FadesOut},        // 35 防空号
    {coin_drops, Ending::Decays},              // 36 五分硬币
    {sunflower_acupoint, Ending::Decays},      // 37 葵花点穴
    {kiss_me, Ending::Decays},                 // 38 亲一下
    {ghost_wail, Ending::FadesOut},            // 39 鬼叫声
    {cartoon_boy_laugh, Ending::Decays},       // 40 小新笑声
    {dog_bark, Ending::Decays},                // 41 狗叫声
    {male_ghost, Ending::Decays},              // 42 男鬼叫声
    {female_ghost, Ending::Decays},            // 43 恐怖女鬼
    {flash_blip, Ending::Decays},              // 44 闪白音效
    {offstage_applause, Ending::Decays},       // 45 场外掌声
    {disco_beat, Ending::FadesOut},            // 46 迪吧音效
    {dont_disturb, Ending::Decays},            // 47 别打扰我
    {breakdown, Ending::Decays},               // 48 崩溃崩溃
    {ghost_cries, Ending::FadesOut},           // 49 鬼的叫声
    {take_cover, Ending::Decays},              // 50 快找掩护
    {ghost_shriek, Ending::Decays},            // 51 恐怖鬼叫
    {pump_action_shot, Ending::Decays},        // 52 拉杆枪声
    {warm_applause, Ending::Decays},           // 53 热烈掌声
    {sniper_shot, Ending::Decays},             // 54 狙击枪声
    {fond_of_you, Ending::Decays},             // 55 稀罕你
    {heavy_machine_gun, Ending::Decays},       // 56 重机枪声
    {laugh_at_my_madness, Ending::Decays},     // 57 笑我疯癫
    {dripping_horror, Ending::FadesOut},       // 58 滴滴恐怖
    {club_edm, Ending::FadesOut},              // 59 夜店电音
    {machine_gun_fire, Ending::Decays},        // 60 机枪射击
    {dont_shoot, Ending::Decays},              // 61 别开枪
    {crow_flying_over, Ending::Decays},        // 62 乌鸦飞过
    {dont_step_on_me, Ending::Decays},         // 63 不要踩我
    {zombie, Ending::Decays},                  // 64 僵尸恐怖
    {leap_whoosh, Ending::Decays},             // 65 飞跃转场
    {grenade, Ending::Decays},                 // 66 CS手雷
    {train_arriving, Ending::FadesOut},        // 67 火车进站
    {crowd_jeering, Ending::Decays},           // 68 起哄声音
    {mobile_ringtone, Ending::FadesOut},       // 69 手机响了
    {piano_run, Ending::Decays},               // 70 钢琴转场
    {loud_applause, Ending::Decays},           // 71 响亮掌声
    {shell_casings, Ending::Decays},           // 72 子弹落地
    {empty_hall, Ending::FadesOut},            // 73 空旷恐怖
    {farts, Ending::Decays},                   // 74 屁声音
    {audience_laughter, Ending::Decays},       // 75 观众笑声
    {keep_me, Ending::Decays},                 // 76 求包养
    {horror_scene, Ending::FadesOut},          // 77 恐怖场景
    {impact_boom, Ending::Decays},             // 78 震感转场
    {funny_effects, Ending::Decays},           // 79 搞笑音效
    {drum_roll_hit, Ending::Decays},           // 80 鼓声转场
    {earthquake_drill, Ending::FadesOut},      // 81 地震演练
    {donkey_bray, Ending::Decays},             // 82 驴叫声
    {weird_warble, Ending::FadesOut},          // 83 怪异声
    {white_flash, Ending::Decays},             // 84 闪白转场
    {wolf_howl, Ending::Decays},               // 85 狼叫声
    {news_sting, Ending::Decays},              // 86 新闻转场
}};

}  // namespace clipgen
