#!/usr/bin/env bash
# Creates a demo file whose typed attributes cover every type the program
# knows, one type it does not know, and one value too short to carry a type.
# Usage: make-demo-node.sh PATH
set -euo pipefail
node=${1:?usage: make-demo-node.sh PATH}
: >"$node"

# le32 N: N as four little-endian bytes, in hex (the host order on x86).
le32() { printf '%02x%02x%02x%02x' $(( $1 & 255 )) $(( ($1 >> 8) & 255 )) \
	$(( ($1 >> 16) & 255 )) $(( ($1 >> 24) & 255 )); }
# code 'ABCD': the four-character type code as a number.
code() {
	local s=$1
	printf '%d' $(( ($(printf '%d' "'${s:0:1}") << 24) | ($(printf '%d' "'${s:1:1}") << 16) \
		| ($(printf '%d' "'${s:2:1}") << 8) | $(printf '%d' "'${s:3:1}") ))
}
# hexof TEXT: the bytes of TEXT in hex.
hexof() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# typed NAME CODE HEXDATA: a typed attribute in the user.haiku. convention.
typed() { setfattr -n "user.haiku.$1" -v "0x$(le32 "$(code "$2")")$3" "$node"; }

typed "demo:bool" BOOL 01
typed "demo:char" CHAR 41
typed "demo:int8" BYTE ff
typed "demo:uint8" UBYT ff
typed "demo:int16" SHRT feff
typed "demo:uint16" USHT ffff
typed "demo:int32" LONG d2040000
typed "demo:uint32" ULNG ffffffff
typed "demo:int64" LLNG 15cd5b0700000000
typed "demo:uint64" ULLG ffffffffffffffff
typed "demo:off_t" OFFT 0000100000000000
typed "demo:time_t" TIME 80b4ee6500000000
typed "demo:size_t" SIZT 00100000
typed "demo:ssize_t" SSZT ffffffff
typed "demo:float" FLOT 0000c03f
typed "demo:double" DBLE 182d4454fb210940
typed "demo:pointer" PNTR efbeadde
typed "demo:object pointer" OPTR 00000100
typed "demo:point" BPNT 0000c03f000000c0
typed "demo:rect" RECT 0000000000000000000020410000a041
typed "demo:rgb_color" RGBC ff8000ff
typed "demo:string" CSTR "$(hexof 'Hello, attributes')00"
typed "demo:MIME" MIME "$(hexof 'text/plain')00"
typed "demo:raw data" RAWT 000aff7f80
typed "demo:two int32s" LONG 0100000002000000
typed "demo:short int32" LONG 0100
typed "demo:empty string" CSTR ""
typed "demo:any" ANYT 00
typed "demo:8-bit bitmap" CLRB 00010203
typed "demo:grayscale bitmap" GRYB 00ff
typed "demo:BMessage" MSGG 00
typed "demo:BMessenger" MSNG 00
typed "demo:1-bit bitmap" MNOB 00
typed "demo:pattern" PATN ffffffffffffffff
typed "demo:entry_ref" RREF 0100000000000000
typed "demo:truecolor bitmap" RGBB ff000000
typed "demo:Media Kit parameter" BMCT 00
typed "demo:Media Kit parameter web" BMCW 00
typed "demo:Media Kit parameter group" BMCG 00
typed "demo:unknown type" ZZZZ "$(hexof 'what is this?')"
typed "demo:escapes" CSTR 2225275c071b80"$(hexof ' tab	end')"00
# Too short to carry a type code: its row shows a read error.
setfattr -n "user.haiku.demo:unreadable" -v 0x4142 "$node"
# A plain extended attribute of another program: shown as raw data.
setfattr -n "user.comment" -v "a plain xattr" "$node"
