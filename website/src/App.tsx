// The page's root view. The workspace (start screen while there are no photos) lives here.
export function App() {
  return <main className="app" data-testid="app-root" />;
}
