// The wordmark "Velmora": its last four letters in the accent colour.

export function Wordmark({ className }: { className: string }) {
  return (
    <span className={`wordmark ${className}`}>
      Vel<span className="wordmark__accent">mora</span>
    </span>
  );
}
