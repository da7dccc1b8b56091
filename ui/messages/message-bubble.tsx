/** One message in the chat: a bubble (own on the right), or a centred line for a system message. */
import { Pause, Play } from "lucide-react";
import { useRef, useState } from "react";
import { ConciergeMessageText } from "./concierge-message-text";
import { formatClockTime, voiceLabel } from "./message-layout";
import type { LaidOutMessage } from "./message-layout";
import type { Message } from "./message-records";

function VoiceMessage({ url, duration }: { url: string; duration: number | null | undefined }) {
  const audio = useRef<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const { label, seconds } = voiceLabel(duration);
  const toggle = () => {
    audio.current ??= new Audio(url);
    const player = audio.current;
    player.onended = () => setPlaying(false);
    if (playing) {
      player.pause();
      setPlaying(false);
    } else {
      void player.play().then(
        () => setPlaying(true),
        () => setPlaying(false),
      );
    }
  };
  return (
    <span className="flex items-center gap-2">
      <button
        type="button"
        onClick={toggle}
        aria-label={playing ? "Pause voice message" : "Play voice message"}
        className="flex h-7 w-7 items-center justify-center rounded-full bg-white/15 hover:bg-white/25"
      >
        {playing ? <Pause size={14} aria-hidden="true" /> : <Play size={14} aria-hidden="true" />}
      </button>
      <span>{label}</span>
      {seconds ? <span className="text-slate-300">{seconds}</span> : null}
    </span>
  );
}

function BubbleContent({ message, isConcierge }: { message: Message; isConcierge: boolean }) {
  if (message.isDeleted) return <p className="italic text-slate-300">Message deleted</p>;
  if (message.mediaUrl && message.type === "image") {
    return <img src={message.mediaUrl} alt="Picture" className="max-h-64 rounded-lg" />;
  }
  if (message.mediaUrl && message.type === "voice") {
    return <VoiceMessage url={message.mediaUrl} duration={message.mediaMetadata?.duration} />;
  }
  return <ConciergeMessageText text={message.text ?? ""} isConcierge={isConcierge} />;
}

export function MessageBubble({
  item,
  isConcierge,
  pending = false,
}: {
  item: LaidOutMessage;
  isConcierge: boolean;
  pending?: boolean;
}) {
  const { message, isOwn, senderName, endsRun } = item;
  if (message.type === "system") {
    return <p className="my-2 text-center text-xs text-slate-400">{message.text}</p>;
  }
  return (
    <div className={`flex flex-col ${isOwn ? "items-end" : "items-start"} ${endsRun ? "mb-3" : "mb-0.5"}`}>
      {senderName ? <span className="mb-0.5 px-1 text-xs text-slate-400">{senderName}</span> : null}
      <div
        className={`max-w-[65%] rounded-2xl px-3 py-2 text-sm text-white ${
          isOwn ? "rounded-br-md bg-blue-700" : "rounded-bl-md bg-white/10"
        } ${pending ? "opacity-70" : ""}`}
      >
        <BubbleContent message={message} isConcierge={isConcierge} />
      </div>
      {pending ? (
        <span role="status" className="mt-0.5 px-1 text-xs text-slate-400">
          Sending...
        </span>
      ) : endsRun ? (
        <span className="mt-0.5 px-1 text-xs text-slate-400">{formatClockTime(message.createdAt)}</span>
      ) : null}
    </div>
  );
}
