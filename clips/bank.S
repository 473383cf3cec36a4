/* The clip bank as data of the executable: the file sfx_clipgen wrote
   (SFX_CLIP_BANK_FILE), byte for byte, in a read-only section of its own.
   The section keeps the byte alignment of its start, so the blocks lie
   exactly as in the file, at the offsets clips/clip_bank.h computes. Its
   pages come from the executable file on first use; nothing runs over them
   at start-up. */

    .section .rodata.sfx_clip_bank, "a", @progbits
    .globl sfx_clip_bank
    .type sfx_clip_bank, @object
sfx_clip_bank:
    .incbin SFX_CLIP_BANK_FILE
sfx_clip_bank_end:
    .size sfx_clip_bank, sfx_clip_bank_end - sfx_clip_bank

/* The embedded size, apart from the bank so that reading it pages in none
   of the clips. */
    .section .rodata.sfx_clip_bank_size, "a", @progbits
    .balign 8
    .globl sfx_clip_bank_size
    .type sfx_clip_bank_size, @object
sfx_clip_bank_size:
    .quad sfx_clip_bank_end - sfx_clip_bank
    .size sfx_clip_bank_size, 8

/* Data only: the program's stack stays non-executable. */
    .section .note.GNU-stack, "", @progbits
