// Every clip's recipe: a function that draws the clip on its canvas, and the
// few sound parts several recipes share. clip_recipes.cpp maps each clip
// number (and caption) to its recipe; each file below holds one kind.
#pragma once

#include "tools/clipgen/dsp.h"

namespace clipgen {

using Recipe = void (*)(Canvas&);

// --- Shared parts (their kind's file makes them).
Sound gunshot(Rng& rng, int rate, double size);   // recipes_weapons.cpp; size 0.5 (pistol) .. 2 (cannon)
Sound metal_tink(Rng& rng, int rate, double hz);  // recipes_weapons.cpp: a small metal part dropped
Sound whoosh(Rng& rng, int rate, double seconds, double from_hz, double to_hz);  // recipes_transitions.cpp
Sound coin_ring(Rng& rng, int rate);                                             // recipes_everyday.cpp
Sound kiss_smack(Rng& rng, int rate);                                            // recipes_everyday.cpp
// One laugh of `syllables` "ha"s from t0, `tempo` times the usual pace;
// returns when it ends.
double laugher(Canvas& canvas, double t0, double pitch, double gain, double pan, int syllables,
               double tempo = 1.0);  // recipes_crowd.cpp

// --- recipes_crowd.cpp
void roaring_laughter(Canvas&);
void audience_laughter(Canvas&);
void cartoon_boy_laugh(Canvas&);
void villain_laugh(Canvas&);
void audience_applause(Canvas&);
void warm_applause(Canvas&);
void loud_applause(Canvas&);
void offstage_applause(Canvas&);
void crowd_jeering(Canvas&);

// --- recipes_weapons.cpp
void gunshot_knockdown(Canvas&);
void echoing_gunshot(Canvas&);
void pump_action_shot(Canvas&);
void sniper_shot(Canvas&);
void heavy_machine_gun(Canvas&);
void machine_gun_fire(Canvas&);
void grenade(Canvas&);
void shell_casings(Canvas&);

// --- recipes_alarms.cpp
void police_siren(Canvas&);
void red_alert(Canvas&);
void alarm_beeps(Canvas&);
void air_raid_siren(Canvas&);
void earthquake_drill(Canvas&);

// --- recipes_animals.cpp
void lion_roar(Canvas&);
void cow_moo(Canvas&);
void dog_bark(Canvas&);
void crow_flying_over(Canvas&);
void donkey_bray(Canvas&);
void wolf_howl(Canvas&);

// --- recipes_horror.cpp
void creaking_door_slam(Canvas&);
void midnight_mystery(Canvas&);
void fear(Canvas&);
void sealed_door_haunting(Canvas&);
void scary_rumble(Canvas&);
void horror_scream(Canvas&);
void haunting(Canvas&);
void jungle_ghosts(Canvas&);
void eerie_music_box(Canvas&);
void ghost_wail(Canvas&);
void male_ghost(Canvas&);
void female_ghost(Canvas&);
void ghost_cries(Canvas&);
void ghost_shriek(Canvas&);
void dripping_horror(Canvas&);
void zombie(Canvas&);
void empty_hall(Canvas&);
void horror_scene(Canvas&);
void weird_warble(Canvas&);

// --- recipes_transitions.cpp
void guzheng_sweep(Canvas&);
void paragraph_chime(Canvas&);
void record_scratch(Canvas&);
void chirp(Canvas&);
void leap_whoosh(Canvas&);
void piano_run(Canvas&);
void impact_boom(Canvas&);
void drum_roll_hit(Canvas&);
void white_flash(Canvas&);
void flash_blip(Canvas&);
void news_sting(Canvas&);
void light_shimmer(Canvas&);

// --- recipes_everyday.cpp
void old_phone_ring(Canvas&);
void can_collector(Canvas&);
void coin_drops(Canvas&);
void train_arriving(Canvas&);
void mobile_ringtone(Canvas&);
void farts(Canvas&);
void funny_effects(Canvas&);

// --- recipes_music.cpp
void determination_theme(Canvas&);
void mountain_patrol(Canvas&);
void rooster_dance(Canvas&);
void pigsy_folk_tune(Canvas&);
void disco_beat(Canvas&);
void club_edm(Canvas&);

// --- recipes_spoken.cpp: the captions that are phrases, spoken
void tired_swear(Canvas&);
void rong_momo(Canvas&);
void overnight_riches(Canvas&);
void flirting(Canvas&);
void sunflower_acupoint(Canvas&);
void kiss_me(Canvas&);
void dont_disturb(Canvas&);
void breakdown(Canvas&);
void take_cover(Canvas&);
void fond_of_you(Canvas&);
void laugh_at_my_madness(Canvas&);
void dont_shoot(Canvas&);
void dont_step_on_me(Canvas&);
void keep_me(Canvas&);

}  // namespace clipgen
